// GRAPH: the settings of the GRAPH class.
#include "report/graph_command.h"

#include "kernel/settings.h"

namespace quorin {

graph_options_type GraphOptions;

namespace {

filename DefaultPanel() {
    filename f;
    f.name = "QUORIN";
    f.extension = MakeName16("GRA");
    f.key = MakeKey8("PANEL");
    return f;
}

}  // namespace

void DefineGraphOptions(settings_request_type& request) {
    static const Key8 fonts[] = {MakeKey8("COURIER"), MakeKey8("HELVETIC"), MakeKey8("TIMES")};
    static const Key8 printers[] = {
        MakeKey8("POSTSCRI"), MakeKey8("EPS"),      MakeKey8("HP3PLOT"), MakeKey8("HP3PRINT"),
        MakeKey8("HP2PRINT"), MakeKey8("CARTRIDG"), MakeKey8("IBM"),     MakeKey8("HP7475"),
        MakeKey8("HP7550"),   MakeKey8("HP7470"),   MakeKey8("OTHER"),   MakeKey8("NONE")};
    static const Key8 ports[] = {MakeKey8("LPT1"), MakeKey8("LPT2"), MakeKey8("LPT3"),
                                 MakeKey8("COM1"), MakeKey8("COM2")};
    graph_options_type& o = GraphOptions;
    SettingBool(request, MakeKey8("GO"), o.GO, false);
    SettingChoice(request, MakeKey8("FONT"), o.FONT, GraphTIMES, fonts, 3);
    SettingChoice(request, MakeKey8("PR1TYPE"), o.PR1TYPE, GraphPrinterNONE, printers, 12);
    SettingChoice(request, MakeKey8("PR2TYPE"), o.PR2TYPE, GraphPrinterNONE, printers, 12);
    SettingChoice(request, MakeKey8("PR3TYPE"), o.PR3TYPE, GraphPrinterNONE, printers, 12);
    SettingChoice(request, MakeKey8("PR1PORT"), o.PR1PORT, GraphLPT1, ports, 5);
    SettingChoice(request, MakeKey8("PR2PORT"), o.PR2PORT, GraphLPT1, ports, 5);
    SettingChoice(request, MakeKey8("PR3PORT"), o.PR3PORT, GraphLPT1, ports, 5);
    SettingFilename(request, MakeKey8("PANEL"), o.PANEL, DefaultPanel());
    SettingBool(request, MakeKey8("MULTIPLE"), o.MULTIPLE, false);
    SettingBool(request, MakeKey8("DISPLAY"), o.DISPLAY, true);
    SettingBool(request, MakeKey8("PRINT"), o.PRINT, false);
    SettingBool(request, MakeKey8("CAPTURE"), o.CAPTURE, false);
}

void ResetGraphOptions() {
    settings_request_type defaults;
    defaults.kind = RequestDefaults;
    DefineGraphOptions(defaults);
    ChartSettings(defaults);
}

}  // namespace quorin

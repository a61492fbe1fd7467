// PlotCore: the graph renderer's exported routines, by their plain C names. Every routine but
// graGetErrorMessage takes the session handle first; handles are opaque 32-bit values, 0 for
// none. Results are 16-bit GraResult codes: 0 success, 1 memory, 2 device failure, 3 options
// not written, and -1 ("General error") for a handle that names no live object of the kind
// the routine takes, or an output argument that is missing. Records are byte images of the
// callers' declarations (GraOptions 276 bytes, GraDefaults 28). Sizes are inches.
#pragma once

#include <cstdint>

extern "C" {

typedef std::uint32_t GraHandle;
struct SrvHandle;

short graBegin(GraHandle* session);
short graEnd(GraHandle session);
// Copies the code's text (at most 76 bytes with its terminator); 1 for "General error".
short graGetErrorMessage(short code, char* text);

short graGetOptions(GraHandle session, unsigned char* options);
short graSetOptions(GraHandle session, const unsigned char* options);
short graGetDefaults(GraHandle session, unsigned char* defaults);
short graSetDefaults(GraHandle session, const unsigned char* defaults);
// name: at least 64 bytes.
short graGetFontMapping(GraHandle session, short slot, char* name, short* is_default);

short graCreatePage(GraHandle session, short editable, GraHandle* page);
short graDeletePage(GraHandle session, GraHandle page);
// `window`: the id of a window registered with the graphics kit's devices.
short graCreateView(GraHandle session, GraHandle page, std::uint32_t window, short editable,
                    GraHandle* view);
short graCreateFile(GraHandle session, short kind, const char* path, GraHandle* file);
short graCreateJPEGFile(GraHandle session, const char* path, float width, float height,
                        short quality, GraHandle* file);
// A printer (its device context): the CUPS queue `queue` (null or empty: the default one) or,
// when `file` is given, a PDF file printed to instead; the paper's width and height in inches
// as the page stands.
struct GraPrinterDevice {
    const char* queue;
    const char* file;
    float width;
    float height;
};
// A printer output: each capture prints a page of the document named `document`, which starts
// here and is printed when the output is deleted. Without a printer or a name nothing starts.
// `flag` is not used. 0, 1, or 2 when the document cannot start.
short graCreatePrinter(GraHandle session, const GraPrinterDevice* printer, const char* document,
                       short flag, GraHandle* output);
// A metafile output of `format` (0 placeable WMF, 1 EMF) written to `path` at each capture. Its
// frame is the capture size, else the reference window's (a window id registered with the
// graphics kit's devices; 0 for none), else the reference printer's paper (null for none).
short graCreateMetafile(GraHandle session, std::uint32_t reference_window,
                        const GraPrinterDevice* reference_printer, short format, const char* path,
                        GraHandle* metafile);
// As graCreateMetafile, each capture put on the clipboard with a PNG of the drawing beside
// it. The clipboard is the process's, which needs no owner window.
short graCreateClipboard(GraHandle session, std::uint32_t owner_window,
                         std::uint32_t reference_window, const GraPrinterDevice* reference_printer,
                         short format, GraHandle* clipboard);
// One routine under five names: each frees any output; 2 when a printer's document could not
// be printed (or its file written) at the end.
short graDeleteView(GraHandle session, GraHandle output);
short graDeleteFile(GraHandle session, GraHandle output);
short graDeletePrinter(GraHandle session, GraHandle output);
short graDeleteMetafile(GraHandle session, GraHandle output);
short graDeleteClipboard(GraHandle session, GraHandle output);

short graRefresh(GraHandle session, GraHandle view, short redraw_all);
short graResize(GraHandle session, GraHandle view);
short graAttach(GraHandle session, GraHandle page, GraHandle output);
short graDetach(GraHandle session, GraHandle page, GraHandle output);
short graAttachView(GraHandle session, GraHandle page, GraHandle view, short editable);
short graDetachView(GraHandle session, GraHandle page, GraHandle view, short editable);
short graIsViewAttached(GraHandle session, GraHandle page, GraHandle view);
short graIsAnyViewAttached(GraHandle session, GraHandle page);
short graGetCaptureSize(GraHandle session, GraHandle output, float* width, float* height);
short graSetCaptureSize(GraHandle session, GraHandle output, float width, float height);
short graCapture(GraHandle session, GraHandle output, GraHandle page);
short graReadPage(GraHandle session, std::uint32_t first, std::uint32_t second,
                  std::uint32_t third);
// rectangle: x1, y1, x2, y2.
short graGetLocationPoint(GraHandle session, const float* rectangle, short position, float* x,
                          float* y);

short graCreateSpec(GraHandle session, GraHandle* spec);
short graDeleteSpec(GraHandle session, GraHandle spec);
// width and height in inches; orientation 1 landscape, 2 portrait.
short graGetSize(GraHandle session, GraHandle spec, float* width, float* height,
                 short* orientation);
short graCreateData(GraHandle session, GraHandle* data);
short graDeleteData(GraHandle session, GraHandle data);
// Adds the series the graph needs to the data.
short graNeed(GraHandle session, GraHandle spec, GraHandle data);
// Fetches them from the engine session whose handle variable is given; 0 when every series
// arrived, else 14. The variable holds the same handle afterwards.
short graSatisfy(GraHandle session, GraHandle data, SrvHandle** handle);
// text: at least 80 bytes. -1 and an empty text past the last series without data.
short graGetSatisfyMessage(GraHandle session, GraHandle data, short index, char* text);

// Reads a graph file into the GraSpec: 0, 4 when it can't be opened, 5 to 13 when its read
// failed (the GraSpec's path is set either way).
short graRead(GraHandle session, GraHandle spec, const char* path);
// Reads a batch graph request into the GraSpec, starting from its graph file in the batch
// folders; output: the 276-byte GraBatchOutput record. 0, 4 to 13, or -1 to -4.
short graBatchRead(GraHandle session, GraHandle spec, const char* request, unsigned char* output);

// Pages of several graphs: a page spec read from a batch page request, and its page data.
short graCreatePageSpec(GraHandle session, GraHandle* page_spec);
short graDeletePageSpec(GraHandle session, GraHandle page_spec);
// 0, -2 to -4, or -100 to -110; output as graBatchRead's.
short graBatchReadPage(GraHandle session, GraHandle page_spec, const char* request,
                       unsigned char* output);
short graCreatePageData(GraHandle session, GraHandle* page_data);
short graDeletePageData(GraHandle session, GraHandle page_data);
// Adds one data per graph of the page; 0.
short graNeedPage(GraHandle session, GraHandle page_spec, GraHandle page_data);
// Fetches each graph's data in order, stopping after the first that is not all there; 0 when
// every graph's data arrived, else 14.
short graSatisfyPage(GraHandle session, GraHandle page_data, SrvHandle** handle);

short graCreateLocator(GraHandle session, GraHandle* locator);
short graDeleteLocator(GraHandle session, GraHandle locator);
// Draws the graph with its data on the page and, when a locator is given, leaves the graph's
// mapping in it. 0, 15 when the graph cannot be drawn, 16 to 19 for an axis error.
short graDraw(GraHandle session, GraHandle page, GraHandle spec, GraHandle data, GraHandle locator);
// Draws a page of several graphs with its headings; with `flag` nonzero an editable page keeps
// what the graphs register. 0, or the first graph's failure (15 to 20).
short graDrawPage(GraHandle session, GraHandle page, GraHandle page_spec, GraHandle page_data,
                  short flag);
// The data under points of the last graph drawn with the locator, as 16-byte GraDataLocation
// records (graph fractions in, y from the top). Position -1: `first` gets the rectangle's
// corner (x1, y1) and `second` its corner (x2, y2); 0 to 8: `first` gets the point
// graGetLocationPoint picks; any other position writes nothing. Fields the answer's kind does
// not use keep what the records held.
short graGetDataLocation(GraHandle session, const float* rectangle, GraHandle locator,
                         short position, unsigned char* first, unsigned char* second);

// Editing a graph on an editable page shown in a view; points are the view's pixels from its
// top left. graHit gives the element under the point (kind 57 and indexes -1 for none) and
// `hit` 1 when it is one the drawing registered, whose drag then starts (by the handle under
// the point, if any). graDrag moves the drag to a point; graRelease ends it with the new
// rectangle (x0, y0, x1, y1 in fractions of the graph, y from the top) and whether it changed;
// graUnhit drops the outline and handles. 0, 2 when the view's device fails, -1 for handles.
short graHit(GraHandle session, GraHandle page, GraHandle view, short x, short y, short* element,
             short* index1, short* index2, std::int32_t* hit);
short graDrag(GraHandle session, GraHandle page, GraHandle view, short x, short y);
short graRelease(GraHandle session, GraHandle page, GraHandle view, float* rectangle,
                 short* changed);
short graUnhit(GraHandle session, GraHandle page, GraHandle view);
}

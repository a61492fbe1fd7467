// Writes a small sales table with the tables program's own writer, for checks that hand the
// file to other readers (the engine's EXPTABLE). Usage: table_sample_writer OUT.TBL
#include <cstdio>

#include "tables/core/table_file.h"

int main(int argc, char** argv) {
    using namespace quorin::tables;
    if (argc != 2) {
        std::fprintf(stderr, "usage: table_sample_writer OUT.TBL\n");
        return 2;
    }
    TableDocument doc;
    doc.Header.Notes = "Quarterly sales\r\n";
    doc.Row(1, 3).Expression = "SALES";
    doc.Row(1, 3).Decimals = 1;
    doc.Row(1, 3).Commas = 1;
    doc.Row(1, 4).Expression = "COSTS";
    doc.Row(1, 4).Decimals = 1;
    // Entered while date group 1 and label group 1 were current.
    doc.Row(1, 3).DateGroup = doc.Row(1, 4).DateGroup = 1;
    doc.Column(1, 1).Expression = " ";
    doc.Column(1, 1).Width = 12;
    const char* quarters[] = {"1995Q1", "1995Q2", "1995Q3", "1995Q4"};
    for (int c = 2; c <= 5; ++c) {
        doc.Column(1, c).Expression = quarters[c - 2];
        doc.Column(1, c).Width = 10;
        doc.Column(1, c).LabelGroup = 1;
    }
    doc.Cell(1, 1).Text = "Sales table";
    doc.Cell(3, 1).Text = "Sales";
    doc.Cell(4, 1).Text = "Costs";
    doc.Cell(3, 2).Format.Bold = true;
    doc.Cell(3, 2).Border = {8, 1};
    const TableFileOutcome written = WriteTableFile(doc, argv[1], false);
    if (!written.ok) {
        std::fprintf(stderr, "%s\n", written.errorText.c_str());
        return 1;
    }
    return 0;
}

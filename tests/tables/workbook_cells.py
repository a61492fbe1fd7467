"""Prints what a saved workbook holds in a block of one sheet, one line a cell, for the tests
of the Excel transfers: value, alignment, font, colours and border line styles, then the
column widths and row heights. Usage: workbook_cells.py FILE SHEET FIRST_ROW FIRST_COL LAST_ROW
LAST_COL. The file is read by content, whatever its extension."""
import sys

from openpyxl import load_workbook
from openpyxl.utils import get_column_letter


def rgb(color):
    if color is None or color.type != "rgb" or color.rgb is None:
        return "-"
    return str(color.rgb)[-6:]


def main():
    path, sheet = sys.argv[1], sys.argv[2]
    r1, c1, r2, c2 = (int(a) for a in sys.argv[3:7])
    with open(path, "rb") as handle:
        book = load_workbook(handle)
    print("SHEETS|" + "|".join(book.sheetnames))
    ws = book[sheet]
    for r in range(r1, r2 + 1):
        for c in range(c1, c2 + 1):
            cell = ws.cell(row=r, column=c)
            f = cell.font
            fill = rgb(cell.fill.fgColor) if cell.fill is not None and cell.fill.fill_type else "-"
            b = cell.border
            fields = [
                "C", str(r), str(c),
                "" if cell.value is None else str(cell.value),
                cell.alignment.horizontal or "-",
                f.name or "-", "%g" % (f.sz or 0),
                "B" if f.b else "-", "I" if f.i else "-",
                f.u or "-", "S" if f.strike else "-",
                rgb(f.color), fill,
                b.left.style or "-", b.right.style or "-", b.top.style or "-", b.bottom.style or "-",
            ]
            print("|".join(fields))
    for c in range(c1, c2 + 1):
        print("W|%d|%g" % (c, ws.column_dimensions[get_column_letter(c)].width or 0))
    for r in range(r1, r2 + 1):
        print("H|%d|%g" % (r, ws.row_dimensions[r].height or 0))


if __name__ == "__main__":
    main()

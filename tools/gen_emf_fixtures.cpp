// Writes the metafile fixtures of platform/gfx/testdata/emf with an independent metafile
// writer (libEMF), one drawing a file. Run by hand after changing a drawing:
//   cmake --build build/asan --target gen_emf_fixtures
//   build/asan/tools/gen_emf_fixtures platform/gfx/testdata/emf
#include <libEMF/emf.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Frame 80 mm x 60 mm; the drawings are in the reference device's units unless they set a
// mapping. libEMF writes no clipping or bitmap records, so those are tested on hand-made
// records.
bool Write(const std::string& path, const char* description, const std::function<void(HDC)>& draw) {
    // The frame is given in hundredths of a millimetre, so 8000 stands for 80 mm.
    RECT frame{0, 0, 8000, 6000};
    HDC dc = CreateEnhMetaFileA(0, path.c_str(), &frame, description);
    if (!dc) return false;
    draw(dc);
    // Closing finishes the metafile and yields a handle to it; deleting that handle frees the
    // handle and leaves the file on disk.
    HENHMETAFILE mf = CloseEnhMetaFile(dc);
    if (!mf) return false;
    DeleteEnhMetaFile(mf);
    return true;
}

void Shapes(HDC dc) {
    HPEN red = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 0, 160));
    HBRUSH green = CreateSolidBrush(RGB(0, 170, 0));
    // The reference converter draws wide pens thin and hatches solid: neither is used here.
    LOGBRUSH purple{BS_SOLID, RGB(120, 0, 120), 0};
    HBRUSH hatch = CreateBrushIndirect(&purple);
    SelectObject(dc, red);
    MoveToEx(dc, 10, 10, nullptr);
    LineTo(dc, 290, 10);
    POINT zig[] = {{10, 40}, {60, 80}, {110, 40}, {160, 80}, {210, 40}};
    SelectObject(dc, dashed);
    Polyline(dc, zig, 5);
    SelectObject(dc, green);
    // The dashed pen is still current after the polyline, so red goes back in to give the triangle
    // and the ellipse solid outlines.
    SelectObject(dc, red);
    POINT tri[] = {{20, 120}, {120, 120}, {70, 200}};
    Polygon(dc, tri, 3);
    SelectObject(dc, hatch);
    Ellipse(dc, 140, 110, 280, 210);
    // With the null pen the rectangle is fill alone, without an outline.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Rectangle(dc, 200, 30, 280, 90);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
    DeleteObject(dashed);
    DeleteObject(green);
    DeleteObject(hatch);
}

void Texts(HDC dc) {
    // A negative height asks for characters 24 units high; a positive one would measure the whole
    // cell.
    HFONT font = CreateFontA(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 200));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 20, 20, "Quarterly output", 16);
    // From here on the point passed with a text is the middle of its baseline, no longer its top
    // left corner.
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    // The u prefix gives 16-bit units whatever the width of wchar_t; the 14 passed below leaves
    // out the terminator.
    const char16_t wide[] = u"Index 2020=100";
    ExtTextOutW(dc, 150, 120, 0, nullptr, reinterpret_cast<LPCWSTR>(wide), 14, nullptr);
    TextOutA(dc, 150, 150, "  ", 2);  // blanks only
    // The stock font takes over first, because an object must not be deleted while a device
    // context has it selected.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

void Transformed(HDC dc) {
    HBRUSH blue = CreateSolidBrush(RGB(0, 90, 200));
    // Selected before the first SaveDC, the blue brush survives both restores and fills all three
    // figures.
    SelectObject(dc, blue);
    SaveDC(dc);
    // A turn by 30 degrees and a move: x' = 0.866x - 0.5y + 150 and y' = 0.5x + 0.866y + 40, so
    // the corner (100, 0) maps to about (236.6, 90).
    XFORM turn{0.8660254f, 0.5f, -0.5f, 0.8660254f, 150.0f, 40.0f};
    SetWorldTransform(dc, &turn);
    Rectangle(dc, 0, 0, 100, 40);
    RestoreDC(dc, -1);
    SaveDC(dc);
    XFORM shift{1, 0, 0, 1, 20, 0};
    // The restore has dropped the turn, so only the shift applies: (0, 120) maps to (20, 120).
    ModifyWorldTransform(dc, &shift, MWT_LEFTMULTIPLY);
    BeginPath(dc);
    MoveToEx(dc, 0, 120, nullptr);
    LineTo(dc, 100, 120);
    LineTo(dc, 50, 200);
    CloseFigure(dc);
    EndPath(dc);
    StrokeAndFillPath(dc);
    RestoreDC(dc, -1);
    Rectangle(dc, 200, 150, 260, 210);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(blue);
}

void Mapped(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    // Logical (-100, -100) falls on the viewport origin, and the extents scale x by 300/1000 and y
    // by 200/1000. The rectangle's corner (400, 400) thus lands on (500 * 0.3, 500 * 0.2) = (150,
    // 100).
    SetWindowOrgEx(dc, -100, -100, nullptr);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 300, 200, nullptr);
    HBRUSH orange = CreateSolidBrush(RGB(255, 128, 0));
    SelectObject(dc, orange);
    Rectangle(dc, 0, 0, 400, 400);
    Ellipse(dc, 450, 450, 850, 850);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(orange);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_emf_fixtures FOLDER\n");
        return 1;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        // Two strings, each ended by a NUL, and a further NUL after them; the literal's own
        // terminator supplies that last one.
        const char* description;
        void (*draw)(HDC);
    } drawings[] = {
        {"shapes.emf", "fixture\0shapes\0", Shapes},
        {"texts.emf", "fixture\0texts\0", Texts},
        {"transformed.emf", "fixture\0transformed\0", Transformed},
        {"mapped.emf", "fixture\0mapped\0", Mapped},
    };
    for (const auto& d : drawings)
        if (!Write(folder + "/" + d.name, d.description, d.draw)) {
            std::fprintf(stderr, "cannot write %s\n", d.name);
            return 1;
        }
    return 0;
}

// Pictures and printing of graphs: the picture saver (a renderer page of its own that draws a
// graph afresh at a given size into a metafile, a picture file or the clipboard), the picture
// commands of the main window, which capture the window's own page when they can, and File
// Print. Everything goes through the renderer's outputs; nothing here writes a file itself.
#pragma once

#include <cstdint>
#include <string>

#include "graph/renderer/frame/plotcore.h"

namespace quorin::chart {

struct ChartexState;
class OpenGraphs;

// Fits a graph of width x height into a page: the page's size with retain aspect off, else the
// largest size of the graph's ratio that the page holds.
void fitPrintSize(float& width, float& height, float pageWidth, float pageHeight,
                  bool retainAspect);
// The print job's name: a single graph's file name without folder and extension, "CHARTEX"
// when that is empty or all graphs print, with ".PRN", in upper case.
std::string printDocumentName(const std::string& fileName, bool allGraphs);

// The hidden picture saver. Its page lives while a session is set.
class MetafileSaver {
  public:
    MetafileSaver() = default;
    ~MetafileSaver();
    MetafileSaver(const MetafileSaver&) = delete;
    MetafileSaver& operator=(const MetafileSaver&) = delete;

    GraHandle Session() const { return session_; }
    void SetSession(GraHandle session);
    // Kinds 0 WMF, 1 EMF, 2 EPS, 3 HPGL, 4 CGM, 5 PICT, 6 JPEG; sizes in inches. An empty path
    // (kinds 0 and 1) puts the picture on the clipboard.
    void SavePicture(GraHandle spec, GraHandle data, float width, float height, int kind,
                     const std::string& path);

  private:
    void createSavePage();
    void releaseSavePage();
    void saveThroughScreen(GraHandle spec, GraHandle data, float width, float height, int kind,
                           const std::string& path);
    void saveThroughPrinter(GraHandle spec, GraHandle data, float width, float height, int kind,
                            const std::string& path);
    void saveToPictureFile(GraHandle spec, GraHandle data, float width, float height, int kind,
                           const std::string& path);
    void captureGraph(GraHandle spec, GraHandle data, GraHandle output, float width, float height);

    GraHandle session_ = 0;
    GraHandle save_page_ = 0;
};

// The application's picture saver (made on first use).
MetafileSaver& theMetafileSaver();

// The picture commands on the current graph and window.
bool choosePictureFile(OpenGraphs& graphs);
bool ensurePictureFile(OpenGraphs& graphs);
void savePicture(OpenGraphs& graphs);
void copyPicture(OpenGraphs& graphs);
void autoSavePicture(OpenGraphs& graphs);
// File Save Picture, File Save Picture As, Edit Copy Picture.
void fileSavePicture(OpenGraphs& graphs);
void fileSavePictureAs(OpenGraphs& graphs);
void editCopyPicture(OpenGraphs& graphs);

// File Print: the current graph or all graphs on the printer (or file) the dialog chose.
void printGraphs(OpenGraphs& graphs);

}  // namespace quorin::chart

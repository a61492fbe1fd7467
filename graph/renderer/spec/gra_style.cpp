// Root defaults of the style records: visible black lines and edges, unfilled white faces,
// texts of size 4 in frame units, hidden markers of size 4.
#include "graph/renderer/spec/gra_style.h"

namespace quorin::graph {

template <>
LineStyle RootStyle<LineStyle>() {
    return {InheritInt::Own(1), InheritInt::Own(0), InheritInt::Own(0), InheritInt::Own(0)};
}

template <>
EdgeStyle RootStyle<EdgeStyle>() {
    return {InheritInt::Own(1), InheritInt::Own(0), InheritInt::Own(0), InheritInt::Own(0)};
}

template <>
FaceStyle RootStyle<FaceStyle>() {
    return {InheritInt::Own(0), InheritInt::Own(0xFFFFFF), InheritInt::Own(0), InheritInt::Own(0)};
}

template <>
TextStyle RootStyle<TextStyle>() {
    return {InheritText::Own(GraString()),
            InheritInt::Own(0),
            InheritFloat::Own(4.0f),
            InheritInt::Own(1),
            InheritInt::Own(0),
            InheritInt::Own(0),
            InheritInt::Own(0)};
}

template <>
MarkerStyle RootStyle<MarkerStyle>() {
    return {InheritInt::Own(0), InheritInt::Own(0), InheritFloat::Own(4.0f), InheritInt::Own(1),
            InheritInt::Own(0)};
}

}  // namespace quorin::graph

// Inheritable attributes, shown flags and the five style records of a graph specification.
// An attribute either carries its own value or takes the effective value of the same attribute
// one level up; parents are borrowed links into the same specification, never owned. Copies of
// values keep the target's own parents, so one tree is never linked into another.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "graph/renderer/base/gra_string.h"
#include "graph/renderer/calendar/gra_date.h"

namespace quorin::graph {

template <typename T>
struct Inheritable {
    std::int32_t Inherit = 1;
    // A fresh inheriting attribute holds its root default here: a walk that finds no own value
    // and no parent (the group styles of a new definition) ends on it.
    T Value{};
    const Inheritable* Parent = nullptr;

    static Inheritable Own(T value) { return {0, std::move(value), nullptr}; }
    static Inheritable Inheriting(T placeholder, const Inheritable* parent) {
        return {1, std::move(placeholder), parent};
    }
    // Inherit flag and value of another attribute; the parent stays this one's.
    void TakeValue(const Inheritable& other) {
        Inherit = other.Inherit;
        Value = other.Value;
    }
    void Set(T value) {
        Inherit = 0;
        Value = std::move(value);
    }
    const T& Effective() const {
        const Inheritable* at = this;
        while (at->Inherit != 0 && at->Parent != nullptr)
            at = at->Parent;
        return at->Value;
    }
};

using InheritInt = Inheritable<std::int32_t>;
using InheritFloat = Inheritable<float>;
using InheritDouble = Inheritable<double>;
using InheritText = Inheritable<GraString>;
using InheritDate = Inheritable<GraDate>;

// Shown only when this flag and every flag up the chain are on.
struct ShownFlag {
    std::int32_t On = 1;
    const ShownFlag* Parent = nullptr;
    bool Shown() const {
        for (const ShownFlag* at = this; at != nullptr; at = at->Parent)
            if (at->On == 0) return false;
        return true;
    }
};

// Elements carry their flags in pairs; the first is tested before laying out or drawing.
struct ShownPair {
    ShownFlag First;
    ShownFlag Second;
    static ShownPair Root() { return {}; }
    static ShownPair Child(const ShownPair& parent) {
        return {{1, &parent.First}, {1, &parent.Second}};
    }
    void TakeValue(const ShownPair& other) {
        First.On = other.First.On;
        Second.On = other.Second.On;
    }
    bool Shown() const { return First.Shown(); }
};

// Line and edge styles share one layout: Visible, Colour, Pattern, Weight.
struct LineStyle {
    InheritInt Visible, Colour, Pattern, Weight;
};
struct EdgeStyle {
    InheritInt Visible, Colour, Pattern, Weight;
};
struct FaceStyle {
    InheritInt Visible, Colour, Pattern, ContrastColour;
};
struct TextStyle {
    InheritText FontName;
    InheritInt Colour;
    InheritFloat Size;
    InheritInt SizeUnits, Bold, Italic, Underline;
};
struct MarkerStyle {
    InheritInt Visible, Colour;
    InheritFloat Size;
    InheritInt SizeUnits, Symbol;
};

// Calls visit(name, attribute) for each attribute in the record's stored order.
template <typename Visit>
void EachAttribute(LineStyle& s, Visit&& visit) {
    visit("Visible", s.Visible), visit("Colour", s.Colour), visit("Pattern", s.Pattern),
        visit("Weight", s.Weight);
}
template <typename Visit>
void EachAttribute(EdgeStyle& s, Visit&& visit) {
    visit("Visible", s.Visible), visit("Colour", s.Colour), visit("Pattern", s.Pattern),
        visit("Weight", s.Weight);
}
template <typename Visit>
void EachAttribute(FaceStyle& s, Visit&& visit) {
    visit("Visible", s.Visible), visit("Colour", s.Colour), visit("Pattern", s.Pattern),
        visit("ContrastColour", s.ContrastColour);
}
template <typename Visit>
void EachAttribute(TextStyle& s, Visit&& visit) {
    visit("FontName", s.FontName), visit("Colour", s.Colour), visit("Size", s.Size),
        visit("SizeUnits", s.SizeUnits), visit("Bold", s.Bold), visit("Italic", s.Italic),
        visit("Underline", s.Underline);
}
template <typename Visit>
void EachAttribute(MarkerStyle& s, Visit&& visit) {
    visit("Visible", s.Visible), visit("Colour", s.Colour), visit("Size", s.Size),
        visit("SizeUnits", s.SizeUnits), visit("Symbol", s.Symbol);
}

// The root values of a record (Inherit clear, no parent).
template <typename Style>
Style RootStyle();
template <>
LineStyle RootStyle<LineStyle>();
template <>
EdgeStyle RootStyle<EdgeStyle>();
template <>
FaceStyle RootStyle<FaceStyle>();
template <>
TextStyle RootStyle<TextStyle>();
template <>
MarkerStyle RootStyle<MarkerStyle>();

// Every attribute inherits and holds its root default; no parent.
template <typename Style>
Style LooseStyle() {
    Style s = RootStyle<Style>();
    EachAttribute(s, [](const char*, auto& a) { a.Inherit = 1; });
    return s;
}

// Points every attribute of `s` at the same attribute of `parent`, values untouched.
template <typename Style>
void LinkStyle(Style& s, const Style& parent) {
    // Walk both records in step: attribute i of s gets attribute i of parent.
    std::array<const void*, 8> parents{};
    int n = 0;
    EachAttribute(const_cast<Style&>(parent), [&](const char*, auto& a) { parents[n++] = &a; });
    n = 0;
    EachAttribute(s, [&](const char*, auto& a) {
        a.Parent = static_cast<const std::remove_reference_t<decltype(a)>*>(parents[n++]);
    });
}

// Every attribute inherits from the same attribute of `parent`.
template <typename Style>
Style ChildStyle(const Style& parent) {
    Style s = LooseStyle<Style>();
    LinkStyle(s, parent);
    return s;
}

// Values and Inherit flags of `from`; the parents of `to` stay.
template <typename Style>
void TakeStyleValues(Style& to, const Style& from) {
    std::array<const void*, 8> sources{};
    int n = 0;
    EachAttribute(const_cast<Style&>(from), [&](const char*, auto& a) { sources[n++] = &a; });
    n = 0;
    EachAttribute(to, [&](const char*, auto& a) {
        a.TakeValue(*static_cast<const std::remove_reference_t<decltype(a)>*>(sources[n++]));
    });
}

// A copy whose attributes have the source's values and flags and the given parent's links.
template <typename Style>
Style CopyStyleWithParent(const Style& source, const Style& parent) {
    Style s = ChildStyle(parent);
    TakeStyleValues(s, source);
    return s;
}

}  // namespace quorin::graph

// The picture object as an automation server: a library that registers ImgKit under
// "ModImgKit.ImgKit.1" (and "ModImgKit.ImgKit" leading to it) and creates it for late-bound
// callers. Each member of IImgKit keeps its dispatch number; results that are values come
// back as the call's value, [in, out] and [out] arguments are written through their
// references, and a failed member's HRESULT passes unchanged with its description.
#include <array>
#include <memory>
#include <string_view>

#include "picture/imgkit/imgkit.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;

// Each created object owns one ImgKit, so the JPEG quality, the clipboard state and the last error
// belong to that object and are not shared between callers. The class adds only the table of
// members; the handlers in it receive a plain Dispatch reference and get back to the kit through
// Self.
class ImgKitObject final : public Dispatch {
  public:
    const MemberTable& Members() const override;
    picture::ImgKit kit;
};

// The cast is unchecked. It holds because the handlers calling it sit in the table that
// ImgKitObject::Members returns; running one of them on another Dispatch class would be undefined
// behaviour.
ImgKitObject& Self(Dispatch& self) {
    return static_cast<ImgKitObject&>(self);
}

// Target() looks through a by-reference argument, so a plain value and a caller's variable read
// alike. The index is not checked here: use it for parameters the member's entry declares as
// required, and Arg for optional ones.
std::int32_t Int(Args a, std::size_t i) {
    return a[i].Target().int_value();
}

// The returned reference points into the argument itself, so use it during the call and copy the
// text if it must live longer.
const std::string& Text(Args a, std::size_t i) {
    return a[i].Target().text();
}

// The member's outcome: a failure with the object's description, else `value`.
CallResult Result(Dispatch& self, picture::HRESULT hr, Variant value = Variant()) {
    // The kit call that produced `hr` has finished before this body runs, so ErrorInfo() still
    // describes that same failure. Calling another kit member in between could replace the text.
    // On failure `value` is dropped, so a caller gets no half-made handle.
    if (picture::Failed(hr)) return self.Fail(hr, Self(self).kit.ErrorInfo().description);
    return CallResult::Value(std::move(value));
}

// Writes an [out] or [in, out] argument back to the caller's variable.
void Out(Args a, std::size_t i, std::int32_t value) {
    // Unlike Int, this ignores an index past the end. The target becomes a 32-bit integer whatever
    // type it held before, and for an argument passed by reference it is the caller's own
    // variable.
    if (i < a.size()) a[i].Target() = Variant::I4(value);
}

// These three describe required parameters; entries with an optional one spell out the Param with
// `true` as its second value. kAny sets no particular type, so its handler has to test what
// arrived.
constexpr Param kInt{VarType::I4};
constexpr Param kText{VarType::Str};
constexpr Param kAny{VarType::Variant};

// Members 18 and 22: path, driver, preview (a text names the file), requested sizes (not
// used), and the two sizes written back.
CallResult ClipboardToEps(Dispatch& self, Args a, bool gzip) {
    const Variant& preview = a[2].Target();
    // Anything but a text, such as the number 0, becomes an empty path, which the kit takes as no
    // preview.
    const std::string preview_path = preview.type() == VarType::Str ? preview.text() : "";
    // The sizes start from the caller's numbers, so if the kit leaves them alone the same numbers
    // are written back.
    std::int32_t x = Int(a, 4), y = Int(a, 5);
    picture::ImgKit& kit = Self(self).kit;
    const picture::HRESULT hr =
        gzip ? kit.SaveMetafileFromClipboardToGZEPS(Text(a, 0), Text(a, 1), preview_path, &x, &y)
             : kit.SaveMetafileFromClipboardToEPS(Text(a, 0), Text(a, 1), preview_path, &x, &y);
    // The write-back comes before Result and does not depend on `hr`, so the caller's variables
    // are also set when the member fails.
    Out(a, 4, x);
    Out(a, 5, y);
    return Result(self, hr);
}

// The table is built on the first call and then shared by every ImgKitObject, which works because
// the handlers capture nothing and find their object through `self`. An entry gives number, name,
// kind, parameters and handler, and the indexes used in a handler must follow its parameter list.
// Numbers 10, 11 and 12 appear twice, once for reading and once for writing, so 22 names make 25
// entries.
const MemberTable& ImgKitObject::Members() const {
    static const MemberTable table(
        picture::kImgKitProgId,
        {
            {1,
             "GetHDC",
             Method,
             {kInt, kInt},
             [](Dispatch& self, Args a) {
                 std::int32_t hdc = 0;
                 // The call stands in its own statement because C++ does not fix the order in
                 // which arguments are evaluated. Folded into the Result call, Variant::I4(hdc)
                 // could be built from the initial 0 before GetHDC stored the handle. The other
                 // members that return a value follow the same pattern.
                 const auto hr = Self(self).kit.GetHDC(Int(a, 0), Int(a, 1), &hdc);
                 return Result(self, hr, Variant::I4(hdc));
             }},
            {2,
             "SavePicture",
             Method,
             {kInt, kText, {VarType::Str, true}},
             [](Dispatch& self, Args a) {
                 // The format may be left out, so it is fetched with Arg and its type is tested
                 // before text() is called. An empty text still counts as given and goes to the
                 // kit unchanged.
                 const Variant& format = Arg(a, 2).Target();
                 return Result(self, Self(self).kit.SavePicture(
                                         Int(a, 0), Text(a, 1),
                                         format.type() == VarType::Str ? format.text() : "GIF"));
             }},
            {3,
             "FreeHDC",
             Method,
             {kInt},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.FreeHDC(Int(a, 0)));
             }},
            {4,
             "FillRectangle",
             Method,
             {kInt, kInt, kInt, kInt, kInt, kInt},
             [](Dispatch& self, Args a) {
                 // The fourth and fifth numbers are the right and bottom edges, not a width and
                 // height: 10, 10, 30, 20 fills columns 10 to 29 and rows 10 to 19.
                 return Result(self, Self(self).kit.FillRectangle(Int(a, 0), Int(a, 1), Int(a, 2),
                                                                  Int(a, 3), Int(a, 4), Int(a, 5)));
             }},
            {5,
             "GradientFillRectangle",
             Method,
             {kInt, kInt, kInt, kInt, kInt, kInt},
             [](Dispatch& self, Args a) {
                 return Result(
                     self, Self(self).kit.GradientFillRectangle(Int(a, 0), Int(a, 1), Int(a, 2),
                                                                Int(a, 3), Int(a, 4), Int(a, 5)));
             }},
            {6,
             "LoadPicture",
             Method,
             {kText},
             [](Dispatch& self, Args a) {
                 // The bitmap handle returned here belongs to the caller, who releases it with
                 // DeletePicture; destroying this object is no substitute.
                 std::int32_t bmp = 0;
                 const auto hr = Self(self).kit.LoadPicture(Text(a, 0), &bmp);
                 return Result(self, hr, Variant::I4(bmp));
             }},
            {7,
             "FillBackground",
             Method,
             {kInt, kText, kInt},
             [](Dispatch& self, Args a) {
                 return Result(self,
                               Self(self).kit.FillBackground(Int(a, 0), Text(a, 1), Int(a, 2)));
             }},
            {8,
             "DeletePicture",
             Method,
             {kInt},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.DeletePicture(Int(a, 0)));
             }},
            {9,
             "AddFrame",
             Method,
             {kInt, kText},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.AddFrame(Int(a, 0), Text(a, 1)));
             }},
            {10,
             "jpgQuality",
             PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 std::int32_t quality = 0;
                 const auto hr = Self(self).kit.get_jpgQuality(&quality);
                 return Result(self, hr, Variant::I4(quality));
             }},
            {10,
             "jpgQuality",
             PropertyPut,
             {kInt},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.put_jpgQuality(Int(a, 0)));
             }},
            {11,
             "Width",
             PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 // The getter may succeed without storing anything, so this 0 is what the caller
                 // then reads; without it the value would be indeterminate. Height relies on the
                 // same.
                 std::int32_t width = 0;
                 const auto hr = Self(self).kit.get_Width(&width);
                 return Result(self, hr, Variant::I4(width));
             }},
            {11,
             "Width",
             PropertyPut,
             {kInt},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.put_Width(Int(a, 0)));
             }},
            {12,
             "Height",
             PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 std::int32_t height = 0;
                 const auto hr = Self(self).kit.get_Height(&height);
                 return Result(self, hr, Variant::I4(height));
             }},
            {12,
             "Height",
             PropertyPut,
             {kInt},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.put_Height(Int(a, 0)));
             }},
            {13,
             "LoadPictureEx",
             Method,
             {kText, kInt},
             [](Dispatch& self, Args a) {
                 // `hdc` goes in as well as out: the caller's value is read first, and 0 asks for
                 // a new DC when the file is a GIF.
                 std::int32_t hdc = Int(a, 1), bmp = 0;
                 const auto hr = Self(self).kit.LoadPictureEx(Text(a, 0), &hdc, &bmp);
                 // The call's value is already taken by the bitmap, so a new DC reaches the caller
                 // only through this argument. A caller passing 0 should therefore pass a
                 // variable, or it has no handle to give to FreeHDC.
                 Out(a, 1, hdc);
                 return Result(self, hr, Variant::I4(bmp));
             }},
            {14,
             "OpenClipboard",
             Method,
             {{VarType::I4, true}},
             [](Dispatch& self, Args a) {
                 // Without a window argument the handler passes 0, the same value as the default
                 // in ImgKit::OpenClipboard.
                 const Variant& window = Arg(a, 0).Target();
                 return Result(self, Self(self).kit.OpenClipboard(
                                         window.type() == VarType::I4 ? window.int_value() : 0));
             }},
            {15,
             "CloseClipboard",
             Method,
             {},
             [](Dispatch& self, Args) { return Result(self, Self(self).kit.CloseClipboard()); }},
            {16,
             "CopyFromClipboard",
             Method,
             {kInt, kInt, kInt, kInt, kInt},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.CopyFromClipboard(
                                         Int(a, 0), Int(a, 1), Int(a, 2), Int(a, 3), Int(a, 4)));
             }},
            {17,
             "SaveMetafileFromClipbrd",
             Method,
             {kText},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.SaveMetafileFromClipbrd(Text(a, 0)));
             }},
            {18,
             "SaveMetafileFromClipboardToEPS",
             Method,
             {kText, kText, kAny, kAny, kInt, kInt},
             [](Dispatch& self, Args a) { return ClipboardToEps(self, a, false); }},
            {19,
             "SaveEPS",
             Method,
             {kInt, kText, kText},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.SaveEPS(Int(a, 0), Text(a, 1), Text(a, 2)));
             }},
            {20,
             "GetRecordsTypes",
             Method,
             {kInt, kInt, kInt, kInt},
             [](Dispatch& self, Args a) {
                 // The caller's four values are never read; they are replaced by these counts,
                 // which start at 0, even if the member fails.
                 std::int32_t unused = 0, draw = 0, text = 0, blt = 0;
                 const auto hr = Self(self).kit.GetRecordsTypes(&unused, &draw, &text, &blt);
                 Out(a, 0, unused);
                 Out(a, 1, draw);
                 Out(a, 2, text);
                 Out(a, 3, blt);
                 return Result(self, hr);
             }},
            {21,
             "SaveMetafileFromClipbrdToGZEMF",
             Method,
             {kText},
             [](Dispatch& self, Args a) {
                 return Result(self, Self(self).kit.SaveMetafileFromClipbrdToGZEMF(Text(a, 0)));
             }},
            {22,
             "SaveMetafileFromClipboardToGZEPS",
             Method,
             {kText, kText, kAny, kAny, kInt, kInt},
             [](Dispatch& self, Args a) { return ClipboardToEps(self, a, true); }},
        });
    return table;
}

// The second text is the class name that ComCreateObject compares with, so the two must change
// together.
constexpr std::array<ServerClass, 1> kClasses = {{
    {picture::kImgKitProgId, "ImgKit", picture::kImgKitVersionIndependentProgId},
}};

}  // namespace

// The function passes its own address, a place inside this library, so that registration can tell
// which library the classes belong to.
extern "C" int DllRegisterServer() {
    return RegisterServerClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses);
}

extern "C" int DllUnregisterServer() {
    return UnregisterServerClasses(kClasses);
}

// Callers pass the class name, not a ProgID, and the comparison is exact, so "imgkit" gives
// E_FAIL. The null test must come first because a string_view cannot be built from a null pointer.
// `*out` is left untouched on both failures; on success it shares ownership of a fresh object
// whose JPEG quality is 50.
extern "C" int ComCreateObject(const char* class_name, DispatchPtr* out) {
    if (class_name == nullptr || out == nullptr) return static_cast<int>(picture::E_POINTER);
    if (std::string_view(class_name) != "ImgKit") return static_cast<int>(picture::E_FAIL);
    *out = std::make_shared<ImgKitObject>();
    return 0;
}

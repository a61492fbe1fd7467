// The picture object's automation server: registered, created by both ProgIDs through the
// class registry, called late-bound by name with its dispatch numbers, [out] arguments written
// back, its own failures passed unchanged, and unregistered.
#include <gtest/gtest.h>

#include <cstdlib>

#include "picture/common/picture_test_util.h"
#include "picture/imgkit/imgkit.h"
#include "platform/com/registry.h"
#include "platform/ui/clipboard.h"

namespace picture {
namespace {

using quorin::com::CallResult;
using quorin::com::CreateObject;
using quorin::com::DispatchPtr;
using quorin::com::DispId;
using quorin::com::Variant;

// Every test gets a new fixture, and so its own folder and class registry file, with the server
// library registered in it before the test body runs.
class ImgKitServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This must come before the registration, which writes to the file the variable names. The
        // final 1 replaces a value already set in the environment.
        setenv("QUORIN_CLASSES", folder.file("classes.ini").c_str(), 1);
        std::string error;
        ASSERT_EQ(quorin::com::RegisterServerLibrary(QUORIN_IMGKIT_SERVER, false, &error), 0)
            << error;
    }
    void TearDown() override { unsetenv("QUORIN_CLASSES"); }

    // ASSERT macros return without a value and cannot be used in a function that returns one, so a
    // failure is recorded with EXPECT and null comes back. Callers therefore assert the pointer
    // before using it.
    DispatchPtr Create(const char* prog_id) {
        CallResult created = CreateObject(prog_id);
        EXPECT_TRUE(created.ok()) << created.description;
        return created.ok() ? created.value.object() : nullptr;
    }

    testing::scratch_folder folder;
};

TEST_F(ImgKitServerTest, BothProgIdsCreateTheObjectWithItsDispatchNumbers) {
    const std::string registry = folder.file("classes.ini");
    const auto text = testing::ReadBytes(registry);
    const std::string written(text.begin(), text.end());
    EXPECT_NE(written.find("ModImgKit.ImgKit=ModImgKit.ImgKit.1"), std::string::npos) << written;
    EXPECT_NE(written.find("|ImgKit"), std::string::npos) << written;
    // The first name reaches the class through its alias line in the registry, while the second,
    // in lower case, shows that the lookup ignores case.
    for (const char* prog_id : {"ModImgKit.ImgKit", "modimgkit.imgkit.1"}) {
        SCOPED_TRACE(prog_id);
        DispatchPtr kit = Create(prog_id);
        ASSERT_TRUE(kit);
        for (const imgkit_member& m : kImgKitMembers) {
            DispId id = 0;
            EXPECT_TRUE(kit->IdOfName(m.name, id)) << m.name;
            EXPECT_EQ(id, m.dispid) << m.name;
        }
        // The table holds a separate entry for writing jpgQuality, Width and Height, so 22 names
        // give 25 entries.
        EXPECT_EQ(kit->Members().members().size(), kImgKitMembers.size() + 3);  // 3 puts
        EXPECT_EQ(kit->Members().prog_id(), kImgKitProgId);
    }
    std::string error;
    // The `true` unregisters. Each `kit` went out of scope at the end of its loop pass, so this
    // test holds no object of the library by now.
    ASSERT_EQ(quorin::com::RegisterServerLibrary(QUORIN_IMGKIT_SERVER, true, &error), 0) << error;
    // 429 is the automation error for a component that cannot be created.
    EXPECT_EQ(CreateObject("ModImgKit.ImgKit").number(), 429);
}

TEST_F(ImgKitServerTest, MembersDrawSaveAndLoadThroughLateBoundCalls) {
    DispatchPtr kit = Create("ModImgKit.ImgKit");
    ASSERT_TRUE(kit);
    // The height is passed as text on purpose: it must be converted to 2 before the handler reads
    // it as an integer.
    CallResult dc = kit->Call("GetHDC", {Variant::I4(4), Variant::Str("2")});
    ASSERT_TRUE(dc.ok()) << dc.description;
    const std::int32_t hdc = dc.value.int_value();
    EXPECT_NE(hdc, 0);
    // The edges 4 and 2 are exclusive, so the whole picture is filled, and 0xFF is pure red
    // because red is the lowest byte of the colour.
    ASSERT_TRUE(kit->Call("FillRectangle", {Variant::I4(hdc), Variant::I4(0), Variant::I4(0),
                                            Variant::I4(4), Variant::I4(2), Variant::I4(0xFF)})
                    .ok());
    const std::string bmp = folder.file("red.bmp");
    CallResult saved =
        kit->Call("savepicture", {Variant::I4(hdc), Variant::Str(bmp), Variant::Str("bmp")});
    ASSERT_TRUE(saved.ok()) << saved.description;
    const auto bytes = testing::ReadBytes(bmp);
    // A 24-bit BMP has a 14-byte file header and a 40-byte information header, so its pixels start
    // at byte 54. Since the whole picture is red, it does not matter which row is stored first.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[54 + 2], 0xFF);  // the first pixel's red (stored blue, green, red)
    // The format is optional: a GIF.
    ASSERT_TRUE(
        kit->Call("SavePicture", {Variant::I4(hdc), Variant::Str(folder.file("a.gif"))}).ok());
    EXPECT_EQ(testing::ReadBytes(folder.file("a.gif")).at(0), 'G');

    // LoadPictureEx writes the new DC into the caller's variable and returns the bitmap.
    Variant new_dc = Variant::I4(0);
    // The 0 in `new_dc` asks for a new DC, and Ref lets the handler write it into this variable.
    // `hdc` is still held here, so the two handles must differ.
    CallResult loaded =
        kit->Call("LoadPictureEx", {Variant::Str(folder.file("a.gif")), Variant::Ref(new_dc)});
    ASSERT_TRUE(loaded.ok()) << loaded.description;
    EXPECT_NE(new_dc.int_value(), 0);
    EXPECT_NE(new_dc.int_value(), hdc);
    EXPECT_NE(loaded.value.int_value(), 0);
    EXPECT_TRUE(kit->Call("DeletePicture", {loaded.value}).ok());
    EXPECT_TRUE(kit->Call("FreeHDC", {new_dc}).ok());
    EXPECT_TRUE(kit->Call("FreeHDC", {Variant::I4(hdc)}).ok());
    // A handle freed twice is the object's own failure, passed with its description.
    CallResult again = kit->Call("FreeHDC", {Variant::I4(hdc)});
    EXPECT_EQ(again.hresult, E_HANDLE_INVALID);
    EXPECT_EQ(again.source, kImgKitProgId);
}

TEST_F(ImgKitServerTest, PropertiesArgumentsAndFailuresAsAutomationGivesThem) {
    DispatchPtr kit = Create("ModImgKit.ImgKit.1");
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit->Get("jpgQuality").value.int_value(), 50);
    const struct {
        // The cases join conversion and clamping: 250 is cut to 100, the text "-5" becomes -5 and
        // then 0, and the 16-bit 70 passes unchanged.
        Variant put;
        std::int32_t read;
    } qualities[] = {{Variant::I4(250), 100}, {Variant::Str("-5"), 0}, {Variant::I2(70), 70}};
    for (const auto& q : qualities) {
        ASSERT_TRUE(kit->Put("JPGQUALITY", q.put).ok());
        EXPECT_EQ(kit->Get("jpgQuality").value.int_value(), q.read);
    }
    // An ImgKit used directly supplies the expected width, so the test ties the server to the
    // class and not to a fixed number. `natural` starts at 0 like the handler's own variable,
    // which keeps them equal if the getter stores nothing.
    ImgKit plain;
    std::int32_t natural = 0;
    plain.get_Width(&natural);
    EXPECT_TRUE(kit->Put("Width", Variant::I4(300)).ok());
    EXPECT_EQ(kit->Get("Width").value.int_value(), natural);
    EXPECT_TRUE(kit->Put("Height", Variant::I4(300)).ok());

    // The record census writes its four counts back: none with an empty clipboard.
    quorin::ui::TheClipboard().Clear();
    // The counts start at 7 so that a 0 afterwards proves the handler wrote to each variable.
    Variant counts[4] = {Variant::I4(7), Variant::I4(7), Variant::I4(7), Variant::I4(7)};
    CallResult census =
        kit->Call("GetRecordsTypes", {Variant::Ref(counts[0]), Variant::Ref(counts[1]),
                                      Variant::Ref(counts[2]), Variant::Ref(counts[3])});
    ASSERT_TRUE(census.ok()) << census.description;
    for (const Variant& c : counts)
        EXPECT_EQ(c.int_value(), 0);

    // A `number` of 0 means the error number is not compared, and `description` is only the start
    // of the expected text, so an empty one accepts any text.
    struct Case {
        const char* member;
        std::vector<Variant> args;
        HRESULT hresult;
        int number;
        const char* description;
    };
    const std::string eps = folder.file("x.eps");
    // The first two failures come from the object: a zero metafile handle, and a clipboard emptied
    // earlier in this test. The last three are refused before a handler runs: too few arguments
    // (450), a text that is no number (13) and an unknown name (438).
    const Case cases[] = {
        {"SaveEPS",
         {Variant::I4(0), Variant::Str(eps), Variant::Str("WMF2EPS Color PS L2")},
         MakeResult(0x8004029Eu),
         0,
         "ConvertFiles: ERROR_NO_METAFILE_HANDLE. GetLastError: "},
        {"SaveMetafileFromClipbrd", {Variant::Str(folder.file("x.emf"))}, E_ABORT, 0, ""},
        {"FillRectangle", {Variant::I4(0)}, MakeResult(0x8002000Eu), 450, ""},
        {"GetHDC", {Variant::Str("many"), Variant::I4(1)}, MakeResult(0x80020005u), 13, ""},
        {"NoSuchMember", {}, MakeResult(0x80020006u), 438, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        CallResult r = kit->Call(c.member, c.args);
        EXPECT_EQ(r.hresult, c.hresult) << r.description;
        if (c.number != 0) {
            EXPECT_EQ(r.number(), c.number);
        }
        // rfind with position 0 can match only at the start, which makes this a prefix test and
        // leaves the text after "GetLastError: " free to vary.
        EXPECT_EQ(r.description.rfind(c.description, 0), 0u) << r.description;
    }
}

}  // namespace
}  // namespace picture

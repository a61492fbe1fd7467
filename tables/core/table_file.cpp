// The table file reader and writer. The primitives keep the first failure: once one fails the
// others read zeros and write nothing, so a section ends the work at the first fault and the
// message set before it stands.
#include "tables/core/table_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/profile/file_replace.h"

namespace quorin::tables {

namespace {

constexpr int MaxRowRecords = MaxGroups * MaxTableRows;        // 960
constexpr int MaxColumnRecords = MaxGroups * MaxTableColumns;  // 400
// Versions before 1010 hold column definitions and text lines for the first 26 columns;
// TextsLostInOldLayout reports the texts beyond them.
constexpr int OldLayoutColumns = 26;
constexpr std::size_t ExpressionLimit = 75;
constexpr std::size_t CellTextLimit = 240;
constexpr std::size_t NoteLineLimit = 60;
constexpr std::size_t NoteLines = 9;
// The largest length that the single length byte of a stored string can give. Longer texts must be
// cut before ByteWriter::String sees them.
constexpr std::size_t LongTextLimit = 255;
constexpr int TagPageLayout = 1012;
constexpr int TagHeaderFooterFonts = 1013;
constexpr int TagScale = 1014;

// The limit counts bytes; a text that is short enough comes back whole.
std::string Cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, std::min(text.size(), limit)));
}

// Appends values, low byte first, to a vector that the caller owns and must keep alive. Only
// String can set failed_, and from then on Byte adds nothing, so a whole table can be written
// without checks and Failed asked once at the end.
class ByteWriter {
  public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    bool Failed() const { return failed_; }
    // Just the low 8 bits survive: -1 would be stored as 255. Fields that can be -1 are therefore
    // written plus one, and the reader takes the one off again.
    void Byte(int v) {
        if (!failed_) out_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    void Flag(bool v) { Byte(v ? 1 : 0); }
    // 1012 is 0x03F4 and becomes the bytes F4 03. A negative number keeps its two's complement
    // form, so -1 is FF FF and ByteReader::Int16 gets it back.
    void Int16(int v) {
        Byte(v);
        Byte(v >> 8);
    }
    void Int32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<int>(u >> (8 * i)));
    }
    // memcpy takes over the bits of the number as they are, without a conversion, so reading gives
    // the identical value.
    void Single(float v) {
        std::int32_t raw = 0;
        std::memcpy(&raw, &v, sizeof raw);
        Int32(raw);
    }
    void Double(double v) {
        std::uint64_t raw = 0;
        std::memcpy(&raw, &v, sizeof raw);
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<int>(raw >> (8 * i)));
    }
    // A text over 255 bytes fails the whole write instead of being shortened, because its length
    // would not fit the byte in front. Font names and the texts of the reserved blocks reach this
    // point uncut.
    void String(std::string_view s) {
        if (s.size() > LongTextLimit) failed_ = true;
        if (failed_) return;
        Byte(static_cast<int>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }

  private:
    std::vector<std::uint8_t>& out_;
    bool failed_ = false;
};

// Walks over bytes it does not own, and at_ stays within them. A copy is a full bookmark, position
// and failed state together; TableReader::Tail uses this to step back from a block it cannot
// finish.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    bool AtEnd() const { return at_ >= bytes_.size(); }
    int Byte() {
        // Reading past the end gives 0, which is also the byte that ends the lists, so a loop over
        // records stops by itself on a file cut short.
        if (failed_ || at_ >= bytes_.size()) {
            failed_ = true;
            return 0;
        }
        return bytes_[at_++];
    }
    bool Flag() { return Byte() == 1; }
    int Int16() {
        const int lo = Byte();
        const int hi = Byte();
        // The cast to a signed 16-bit type restores the sign: FF FF gives -1, not 65535.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    std::int32_t Int32() {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return static_cast<std::int32_t>(u);
    }
    float Single() {
        const std::int32_t raw = Int32();
        float v = 0.0F;
        std::memcpy(&v, &raw, sizeof v);
        return v;
    }
    double Double() {
        std::uint64_t raw = 0;
        for (int i = 0; i < 8; ++i)
            raw |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        double v = 0.0;
        std::memcpy(&v, &raw, sizeof v);
        return v;
    }
    std::string String() {
        const std::size_t n = static_cast<std::size_t>(Byte());
        // at_ is at most the size, so the subtraction cannot wrap around. A length that reaches
        // beyond the bytes fails before any of the text is copied.
        if (failed_ || n > bytes_.size() - at_) {
            failed_ = true;
            return {};
        }
        std::string s(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return s;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// Both ends belong to the range.
bool InRange(int v, int low, int high) {
    return v >= low && v <= high;
}

// ---- reading ----

class TableReader {
  public:
    // The document is filled in place and holds half a table after a failure, so the caller has to
    // pass one it can throw away. Path serves the messages only.
    TableReader(std::span<const std::uint8_t> bytes, std::string_view path, TableDocument& doc)
        : in_(bytes), path_(path), doc_(doc) {}
    TableFileOutcome Read();

  private:
    // Refuses what would index outside the document.
    void Check(bool valid) {
        // After a failed read the values are zeros and would be out of range too; returning here
        // keeps the message of the first fault.
        if (valid || in_.Failed()) return;
        error_ = "Cannot read " + path_;
        in_.Fail();
    }
    // Reads the pair that opens a row definition. The lists cannot use it, since their group byte
    // is read by the loop to see whether it is the closing 0.
    bool GroupRow(int& g, int& r) {
        g = in_.Byte();
        r = in_.Byte();
        Check(InRange(g, 1, MaxGroups) && InRange(r, 1, MaxTableRows));
        return !in_.Failed();
    }
    void Notes();
    void OptionsFirst();
    void RowDefinitions();
    void ColumnDefinitions();
    void Values();
    void RowLists();
    void LegacySections();
    void OptionsSecond();
    void HiddenColumns();
    void ReservedBlocks();
    void OldTextLines();
    void CellTexts();
    TableFont Font();
    void Fonts();
    void Borders();
    void GridSizes();
    void GridSettingsSection();
    void Tail();

    ByteReader in_;
    std::string path_;
    TableDocument& doc_;
    int version_ = 0;
    // The message to give if the next read fails. A section sets it before it starts, and Check
    // replaces it when a number is out of range.
    std::string error_;
};

void TableReader::Notes() {
    for (int line = in_.Byte(); line != 0 && !in_.Failed(); line = in_.Byte())
        doc_.Header.Notes += in_.String() + "\r\n";
}

void TableReader::OptionsFirst() {
    TableOptions& o = doc_.Options;
    o.LabelColumnWidth = in_.Byte();
    o.ColumnWidth = in_.Byte();
    o.AttrADefault = in_.Byte();
    o.AttrBDefault = in_.Byte();
    o.Decimals = in_.Byte();
    // Stored plus one: byte 0 means -1. Definitions in the writer adds the one.
    o.MissingValues = in_.Byte() - 1;
    o.ZeroFormat = in_.Byte() - 1;
    o.Commas = in_.Byte();
    o.Dollar = in_.Byte();
    o.Parentheses = in_.Byte();
    o.MissingIsZero = in_.Byte();
}

void TableReader::RowDefinitions() {
    // The number of label groups is not stored. It is found as the highest group that has a
    // record, so the count the document came with must be cleared first.
    doc_.Header.LabelGroupCount = 0;
    for (int i = 0; i < doc_.Header.RowDefCount && !in_.Failed(); ++i) {
        int g = 0, r = 0;
        if (!GroupRow(g, r)) return;
        RowDefinition& d = doc_.Row(g, r);
        d.DateGroup = in_.Int16();
        d.Decimals = in_.Int16();
        d.Commas = in_.Byte();
        d.Dollar = in_.Byte();
        d.Parentheses = in_.Byte();
        d.MissingValues = in_.Int16() - 1;
        // Earlier versions have no height here, and the row keeps the height the document was set
        // up with. The writer must use the same version test, or the fields after it would shift.
        if (version_ > 1010) d.Height = in_.Int16();
        d.Expression = in_.String();
        doc_.Header.LabelGroupCount = std::max(doc_.Header.LabelGroupCount, g);
    }
    // A table without row records still has one group to show.
    doc_.Header.LabelGroupCount = std::max(doc_.Header.LabelGroupCount, 1);
}

// Needs the table options to be read already, because a column without its own setting takes over
// the table's.
void TableReader::ColumnDefinitions() {
    doc_.Header.DateGroupCount = 0;
    const TableOptions& o = doc_.Options;
    for (int i = 0; i < doc_.Header.ColDefCount && !in_.Failed(); ++i) {
        const int g = in_.Byte();
        const int c = in_.Byte();
        Check(InRange(g, 1, MaxGroups) && InRange(c, 1, MaxTableColumns));
        if (in_.Failed()) return;
        ColumnDefinition& d = doc_.Column(g, c);
        d.Position = in_.Int16();
        d.Width = in_.Int16();
        d.LabelGroup = in_.Int16();
        d.HasOverrides = in_.Byte();
        d.HasDecimals = in_.Byte();
        d.HasCommas = in_.Byte();
        d.HasDollar = in_.Byte();
        d.HasParentheses = in_.Byte();
        d.HasMissingValues = in_.Byte();
        // The five values are in the record whether or not the column overrides them, so they must
        // be read before the Has fields decide which to use.
        const int decimals = in_.Int16();
        const int commas = in_.Byte();
        const int dollar = in_.Byte();
        const int parentheses = in_.Byte();
        const int missing = in_.Int16() - 1;
        // With HasDecimals 0, a stored 2 and a table setting of 1, the column gets 1; with
        // HasDecimals nonzero it gets 2.
        d.Decimals = d.HasDecimals ? decimals : o.Decimals;
        d.Commas = d.HasCommas ? commas : o.Commas;
        d.Dollar = d.HasDollar ? dollar : o.Dollar;
        d.Parentheses = d.HasParentheses ? parentheses : o.Parentheses;
        d.MissingValues = d.HasMissingValues ? missing : o.MissingValues;
        d.Expression = in_.String();
        // Column 2 starts at 1 + width of column 1 + 1, so a position of 10 gives a width of 8.
        // This restores the width even when column 1 has no record of its own.
        if (c == 2) doc_.Column(g, 1).Width = d.Position - 2;
        doc_.Header.DateGroupCount = std::max(doc_.Header.DateGroupCount, g);
    }
    doc_.Header.DateGroupCount = std::max(doc_.Header.DateGroupCount, 1);
}

// Cells without a record keep the value the document came with; the writer leaves out the missing
// ones.
void TableReader::Values() {
    for (int r = in_.Byte(); r != 0 && !in_.Failed(); r = in_.Byte()) {
        const int c = in_.Byte();
        Check(InRange(r, 1, MaxTableRows) && InRange(c, 1, MaxTableColumns));
        // Before 1015 a value takes four bytes and has the precision of a float, so 0.1 comes back
        // as about 0.100000001. Read with the wrong size, the records after it would be out of
        // step.
        const double v = version_ < 1015 ? static_cast<double>(in_.Single()) : in_.Double();
        if (!in_.Failed()) doc_.Cell(r, c).Value = v;
    }
}

// Three lists follow one another, each closed by its own 0: row attributes, zero formats and rows
// whose missing values count as zero. Rows not listed keep what the document has.
void TableReader::RowLists() {
    int g = 0, r = 0;
    for (int first = in_.Byte(); first != 0 && !in_.Failed(); first = in_.Byte()) {
        g = first;
        r = in_.Byte();
        Check(InRange(g, 1, MaxGroups) && InRange(r, 1, MaxTableRows));
        const int kind = in_.Byte();
        const int value = in_.Byte();
        if (in_.Failed()) return;
        // The kind byte chooses the attribute; a record of another kind is read to its end and
        // ignored.
        if (kind == 1) doc_.Row(g, r).AttrA = value;
        if (kind == 2) doc_.Row(g, r).AttrB = value;
    }
    for (int first = in_.Byte(); first != 0 && !in_.Failed(); first = in_.Byte()) {
        g = first;
        r = in_.Byte();
        Check(InRange(g, 1, MaxGroups) && InRange(r, 1, MaxTableRows));
        const int zero = in_.Byte() - 1;
        if (!in_.Failed()) doc_.Row(g, r).ZeroFormat = zero;
    }
    for (int first = in_.Byte(); first != 0 && !in_.Failed(); first = in_.Byte()) {
        g = first;
        r = in_.Byte();
        Check(InRange(g, 1, MaxGroups) && InRange(r, 1, MaxTableRows));
        // The third list carries no value: being in it means 1.
        if (!in_.Failed()) doc_.Row(g, r).MissingIsZero = 1;
    }
}

void TableReader::LegacySections() {
    doc_.Options.EuropeanFormat = in_.Byte();
    // Versions above 1008 hold one byte for each printer code, older ones just the first four as
    // 16-bit numbers. The other codes are then left as they are.
    if (version_ > 1008) {
        for (int& code : doc_.LegacyPrinterCodes)
            code = in_.Byte();
    } else {
        for (int i = 0; i < 4; ++i)
            doc_.LegacyPrinterCodes[static_cast<std::size_t>(i)] = in_.Int16();
    }
    for (int index = in_.Byte(); index != 0 && !in_.Failed(); index = in_.Byte()) {
        Check(InRange(index, 1, LegacyStyleCount));
        // The entry is read whole before it is stored, so an index out of range or a short record
        // does not touch the document.
        LegacyStyleEntry entry{};
        for (int& v : entry)
            v = in_.Byte();
        if (!in_.Failed()) doc_.LegacyStyle(index) = entry;
    }
}

void TableReader::OptionsSecond() {
    TableOptions& o = doc_.Options;
    o.Transpose = in_.Byte();
    o.Delimiters = in_.Int16();
    o.RowFormulas = in_.Byte();
    o.Undefined = in_.Int16() - 1;
    o.NotCalculated = in_.Int16() - 1;
    o.ConvertMethod = in_.Int16() - 1;
    for (int first = in_.Byte(); first != 0 && !in_.Failed(); first = in_.Byte()) {
        const int g = first;
        const int r = in_.Byte();
        Check(InRange(g, 1, MaxGroups) && InRange(r, 1, MaxTableRows));
        const int m = in_.Byte();
        // 0 means that the row follows the table's method, other bytes are the method plus one.
        // With a table method of 1, a byte of 0 gives 1 and a byte of 3 gives 2.
        if (!in_.Failed()) doc_.Row(g, r).ConvertMethod = m == 0 ? o.ConvertMethod : m - 1;
    }
}

// Before 1010 a record in this list ends in a string. It is read just to get past it, and no
// column is hidden for it.
void TableReader::HiddenColumns() {
    for (int g = in_.Byte(); g != 0 && !in_.Failed(); g = in_.Byte()) {
        const int c = in_.Byte();
        Check(InRange(g, 1, MaxGroups) && InRange(c, 1, MaxTableColumns));
        if (version_ >= 1010) {
            if (!in_.Failed()) doc_.SetColumnHidden(g, c, true);
        } else {
            in_.String();
        }
    }
    // The option bytes behind the list grew with the versions: none before 1008, three at 1008 and
    // a fourth after it.
    if (version_ >= 1008) {
        TableOptions& o = doc_.Options;
        o.SuppressMissing = in_.Byte();
        o.ReservedOption1 = in_.Byte() - 1;
        o.MissingIsUndefined = in_.Byte();
        if (version_ > 1008) o.ReservedOption2 = in_.Byte() - 1;
    }
}

// The blocks have no counts or tags; their lengths come from the arrays in the document. Order and
// types must match the end of TableWriter::Lists exactly. The values are carried through without
// being interpreted here.
void TableReader::ReservedBlocks() {
    ReservedBlockB& b = doc_.BlockB;
    for (int& v : b.Bytes)
        v = in_.Byte();
    for (int& v : b.Words)
        v = in_.Int16();
    b.Flag = in_.Byte();
    for (std::string& t : b.Texts)
        t = in_.String();
    for (int& v : b.LastWords)
        v = in_.Int16();
    ReservedBlockA& a = doc_.BlockA;
    a.First = in_.Byte();
    for (int& v : a.Words)
        v = in_.Int16();
    for (std::string& t : a.Texts)
        t = in_.String();
    for (int& v : a.Bytes)
        v = in_.Byte();
    a.Last = in_.Int16();
    ReservedBlockC& c = doc_.BlockC;
    c.First = in_.Byte();
    for (int& v : c.Words)
        v = in_.Int16();
    for (std::string& t : c.Texts)
        t = in_.String();
    doc_.Print.Header = in_.String();
    doc_.Print.Footer = in_.String();
    doc_.Print.Reserved = in_.Int16();
}

// The column of group 1 at which a field with `spaces` leading blanks starts, from column j.
int FieldColumn(const TableDocument& doc, int j, std::size_t spaces) {
    if (spaces == 0) return j;
    std::size_t sum = 0;
    for (int k = j; k <= MaxTableColumns; ++k) {
        // A column takes its width plus one. With two columns 8 wide and j at 1, 5 blanks stay in
        // column 1 (9 > 5), while 9 blanks give column 2 (9 is not above 9, 18 is). Negative
        // widths count as 0, so the sum still grows.
        sum += static_cast<std::size_t>(std::max(doc.Column(1, k).Width, 0)) + 1;
        if (sum > spaces) return k;
    }
    // More blanks than the remaining columns can take up end in the last column.
    return MaxTableColumns;
}

// The zero pair tells OldTextLines that lines are not split into fields.
std::pair<char, char> DelimiterPair(int delimiters) {
    switch (delimiters) {
        case 1:
            return {'[', ']'};
        case 2:
            return {'{', '}'};
        case 3:
            return {'<', '>'};
        case 4:
            return {'|', '|'};
        default:
            return {0, 0};
    }
}

// Rebuilds cells from the running text of the older versions. Without delimiters a whole line goes
// to column 1. With "[" and "]" and columns 8 wide, nine blanks followed by "[a]" close a field
// that goes to column 2, and the next piece is measured from column 3. Column widths and the
// delimiter option must have been read before.
void TableReader::OldTextLines() {
    const auto [open, close] = DelimiterPair(doc_.Options.Delimiters);
    for (int i = 1; i <= doc_.Header.RowCount && !in_.Failed(); ++i) {
        std::string piece;
        int j = 1;
        for (;;) {
            const int b = in_.Byte();
            // Without this check the zeros returned after the end of the bytes would be taken for
            // runs of blanks, and the loop would not end.
            if (in_.Failed()) return;
            if (b == 0) {
                // A 0 byte is followed by a count of blanks; 0 and 5 stand for five of them.
                piece.append(static_cast<std::size_t>(in_.Byte()), ' ');
                continue;
            }
            if (b == 13) {
                // Byte 13 ends the line. What has gathered since the last field goes to the
                // current column, and counts as entered only when there is something.
                TableCell& cell = doc_.Cell(i, j);
                cell.Text = piece;
                cell.TextEntered = !piece.empty();
                break;
            }
            piece += static_cast<char>(b);
            if (open == 0) continue;
            const auto at = piece.find(open);
            // The closing mark is looked for behind the opening one. With "|" for both, the first
            // bar would otherwise close itself.
            if (at == std::string::npos || piece.find(close, at + 1) == std::string::npos) continue;
            const std::size_t spaces = piece.find_first_not_of(' ');
            j = FieldColumn(doc_, j, spaces);
            TableCell& cell = doc_.Cell(i, j);
            cell.Text = Trimmed(piece);
            cell.TextEntered = true;
            piece.clear();
            if (j < MaxTableColumns) ++j;
        }
    }
}

void TableReader::CellTexts() {
    for (int r = in_.Byte(); r != 0 && !in_.Failed(); r = in_.Byte()) {
        const int c = in_.Byte();
        Check(InRange(r, 1, MaxTableRows) && InRange(c, 1, MaxTableColumns));
        std::string text = in_.String();
        if (in_.Failed()) return;
        doc_.Cell(r, c).Text = std::move(text);
        // Text that comes from the file counts as entered, which is why the writer leaves out text
        // that a code cell holds without having been given it.
        doc_.Cell(r, c).TextEntered = true;
    }
}

// On a failure the font is filled with zeros and empty text. Callers must ask Failed before they
// use it.
TableFont TableReader::Font() {
    TableFont f;
    f.Name = in_.String();
    f.Size = in_.Single();
    f.Italic = in_.Flag();
    f.Bold = in_.Flag();
    f.Underline = in_.Flag();
    f.Strikethru = in_.Flag();
    f.Alignment = in_.Byte();
    f.ForeColor = in_.Int32();
    f.BackColor = in_.Int32();
    return f;
}

void TableReader::Fonts() {
    error_ = "Cannot read the Table font";
    TableFont font = Font();
    if (in_.Failed()) return;
    font.BackColor = KeptBackColor(font.BackColor);
    doc_.Font = font;
    // The file lists just the cells whose format differs from the table font, so the table font
    // has to reach every cell before the list is read.
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            doc_.Cell(r, c).Format = font;
            doc_.Cell(r, c).BackColor = font.BackColor;
        }
    for (int r = in_.Byte(); r != 0 && !in_.Failed(); r = in_.Byte()) {
        const int c = in_.Byte();
        Check(InRange(r, 1, MaxTableRows) && InRange(c, 1, MaxTableColumns));
        TableFont format = Font();
        if (in_.Failed()) return;
        doc_.Cell(r, c).Format = format;
        doc_.SetCellBackColor(r, c, format.BackColor);
    }
}

// The style comes before the type, as Formats writes them. Cells without a record keep the border
// they have.
void TableReader::Borders() {
    error_ = "Cannot read the Table border";
    for (int r = in_.Byte(); r != 0 && !in_.Failed(); r = in_.Byte()) {
        const int c = in_.Byte();
        Check(InRange(r, 1, MaxTableRows) && InRange(c, 1, MaxTableColumns));
        CellBorder border;
        border.Style = in_.Int16();
        border.Type = in_.Int16();
        if (!in_.Failed()) doc_.Cell(r, c).Border = border;
    }
}

// The grid keeps the sizes as stored; a window lays them out again from the definitions.
void TableReader::GridSizes() {
    // Puts the general message back, or a failure from here on would be blamed on the borders.
    error_ = "Cannot read " + path_;
    if (version_ >= 1016)
        for (auto& w : doc_.Grid.ColumnTwips)
            w = in_.Int32();
    if (version_ >= 1017)
        for (auto& h : doc_.Grid.RowTwips)
            h = in_.Int32();
}

void TableReader::GridSettingsSection() {
    GridSettings& g = doc_.Grid;
    g.FrozenColumns = in_.Byte();
    g.FrozenRows = in_.Byte();
    g.GridLines = in_.Byte() != 0;
    g.SolidGridLines = in_.Byte() != 0;
    // The section must close with a 0 byte; another value refuses the whole file.
    Check(in_.Byte() == 0);
}

// Stops quietly at the end of the bytes or at the first tag out of order; a block cut short
// keeps the defaults it would have set.
void TableReader::Tail() {
    // Going back to this copy also takes back the failed state, so Read still reports success for
    // a file that stops here.
    const ByteReader before = in_;
    if (in_.Int16() != TagPageLayout || in_.Failed()) {
        in_ = before;
        return;
    }
    // The block is read into copies that replace the originals after its last field, so a cut in
    // the middle leaves no half-changed page setup.
    PageSetup page = doc_.Page;
    GridSettings grid = doc_.Grid;
    page.PrintDatesLabels = in_.Flag();
    page.SmartPrint = in_.Flag();
    page.RowPageBreaks = in_.String();
    page.ColPageBreaks = in_.String();
    grid.LeftMargin = in_.Int32();
    grid.TopMargin = in_.Int32();
    grid.RightMargin = in_.Int32();
    grid.BottomMargin = in_.Int32();
    grid.PrintBorder = in_.Flag();
    grid.PrintColor = in_.Flag();
    grid.PrintGridLines = in_.Flag();
    grid.Orientation = in_.Int16();
    if (in_.Failed()) {
        in_ = before;
        return;
    }
    doc_.Page = page;
    doc_.Grid = grid;
    // From here a failure goes back only to the end of the page layout, which stays in force. A
    // file that ends at this point keeps the fonts and the scale of the new document.
    const ByteReader afterLayout = in_;
    if (in_.Int16() != TagHeaderFooterFonts || in_.Failed()) {
        in_ = afterLayout;
        return;
    }
    const TableFont header = Font();
    const TableFont footer = Font();
    if (in_.Failed()) {
        in_ = afterLayout;
        return;
    }
    doc_.Page.HeaderFont = header;
    doc_.Page.FooterFont = footer;
    const ByteReader afterFonts = in_;
    if (in_.Int16() != TagScale || in_.Failed()) {
        in_ = afterFonts;
        return;
    }
    const float scale = in_.Single();
    if (in_.Failed()) {
        in_ = afterFonts;
        return;
    }
    doc_.Page.Scale = scale;
}

// The sections have no directory: each begins where the one before ended, and version_ decides
// which are there. Later ones also use earlier results, such as options for column defaults and
// widths for the old text lines. Sections called after a failure read zeros, so the result is
// tested at a few points.
TableFileOutcome TableReader::Read() {
    error_ = "Cannot read " + path_;
    version_ = in_.Int16();
    doc_.Header.RowDefCount = in_.Int16();
    doc_.Header.ColDefCount = in_.Int16();
    if (in_.Failed()) return {false, error_};
    // Tested before any other section is read, since the layout depends on the version.
    if (version_ > CurrentTableVersion || version_ < OldestTableVersion)
        return {false, "Cannot read this Table file version"};
    doc_.Header.Version = version_;
    Check(InRange(doc_.Header.RowDefCount, 0, MaxRowRecords) &&
          InRange(doc_.Header.ColDefCount, 0, MaxColumnRecords));
    Notes();
    OptionsFirst();
    RowDefinitions();
    ColumnDefinitions();
    Values();
    RowLists();
    LegacySections();
    OptionsSecond();
    HiddenColumns();
    if (version_ > 1008) ReservedBlocks();
    if (in_.Failed()) return {false, error_};
    if (version_ < 1010) {
        // The number of text lines is not in the file; it follows from the version and must be
        // what Texts wrote.
        doc_.Header.RowCount = version_ == 1009 ? MaxTableRows : 99;
        OldTextLines();
    } else {
        doc_.Header.RowCount = MaxTableRows;
        CellTexts();
        if (!in_.Failed()) Fonts();
        if (!in_.Failed()) Borders();
        if (!in_.Failed()) GridSizes();
        if (!in_.Failed()) GridSettingsSection();
    }
    if (version_ > 1010 && !in_.Failed()) {
        doc_.Options.HeadingRowHeight = in_.Int16();
        if (!in_.Failed()) Tail();
    }
    if (in_.Failed()) return {false, error_};
    // Without stored heights the grid takes the rows' own, as a window lays them out.
    if (version_ < 1017) {
        // Group 1 supplies the heights. Entry 0 of the grid heights is the heading row, so table
        // row r has entry r.
        for (int r = 1; r <= MaxTableRows; ++r)
            doc_.Grid.RowTwips[static_cast<std::size_t>(r)] = doc_.Row(1, r).Height;
        doc_.Grid.RowTwips[0] = doc_.Options.HeadingRowHeight;
    }
    return {true, {}};
}

// ---- writing ----

class TableWriter {
  public:
    TableWriter(TableDocument& doc, int version, bool definitionsOnly,
                std::vector<std::uint8_t>& out)
        : out_(out), doc_(doc), version_(version), definitionsOnly_(definitionsOnly) {}
    bool Write();

  private:
    int Columns() const { return version_ < 1010 ? OldLayoutColumns : MaxTableColumns; }
    // Used both to count the records and to write them; two different tests would put the reader
    // out of step. A row without a saved expression still gets a record for its own height.
    bool RowWritten(const RowDefinition& d) const {
        return IsSavedExpression(d.Expression) ||
               (version_ >= 1010 && d.Height != DefaultRowHeight);
    }
    // A column needs a record for a saved expression, a width other than the table's, or settings
    // of its own.
    bool ColumnWritten(const ColumnDefinition& d) const {
        return IsSavedExpression(d.Expression) ||
               (version_ >= 1010 && d.Width != doc_.Options.ColumnWidth) || d.HasOverrides == 1;
    }
    void Prepare();
    void Notes();
    void Definitions();
    void Lists();
    void Texts();
    void Font(const TableFont& f);
    bool FormatDiffers(int r, int c) const;
    void Formats();
    void Tail();

    ByteWriter out_;
    TableDocument& doc_;
    int version_;
    bool definitionsOnly_;
    std::vector<std::string> noteLines_;
};

// Everything the file takes from the grid and every recomputed field is settled before a
// count is taken, so the header always matches the records that follow it.
void TableWriter::Prepare() {
    TableHeader& h = doc_.Header;
    h.Version = version_;
    h.RowCount = MaxTableRows;
    if (version_ > 1010) {
        // The grid's heights are copied to the rows of every label group, so changes made there
        // reach the file. A height other than the default then gives that row a record in each
        // counted group.
        for (int g = 1; g <= MaxGroups; ++g)
            for (int r = 1; r <= MaxTableRows; ++r)
                doc_.Row(g, r).Height = doc_.Grid.RowTwips[static_cast<std::size_t>(r)];
        doc_.Options.HeadingRowHeight = doc_.Grid.RowTwips[0];
    }
    for (int g = 1; g <= MaxGroups; ++g) {
        for (int r = 1; r <= MaxTableRows; ++r) {
            std::string& e = doc_.Row(g, r).Expression;
            e = Cut(e, ExpressionLimit);
        }
        for (int c = 1; c <= MaxTableColumns; ++c) {
            ColumnDefinition& d = doc_.Column(g, c);
            d.Expression = Cut(d.Expression, ExpressionLimit);
            // Column 1 starts at 1, the next ones behind the width and one more: widths 8 and 12
            // put columns 2 and 3 at 10 and 23. The reader works out the width of column 1 from
            // this.
            if (c == 1) {
                d.Position = 1;
            } else {
                const ColumnDefinition& before = doc_.Column(g, c - 1);
                d.Position = before.Position + before.Width + 1;
            }
        }
    }
    // Counted after the heights, cuts and positions above are settled, with the tests that
    // Definitions uses again when it writes.
    h.RowDefCount = 0;
    for (int g = 1; g <= h.LabelGroupCount; ++g)
        for (int r = 1; r <= MaxTableRows; ++r)
            h.RowDefCount += RowWritten(doc_.Row(g, r));
    h.ColDefCount = 0;
    for (int g = 1; g <= h.DateGroupCount; ++g)
        for (int c = 1; c <= Columns(); ++c)
            h.ColDefCount += ColumnWritten(doc_.Column(g, c));

    // The notes keep their first 9 lines, each cut to 60 characters.
    std::string kept;
    std::size_t start = 0;
    const std::string& notes = h.Notes;
    while (start < notes.size() && noteLines_.size() < NoteLines) {
        std::size_t end = notes.find('\n', start);
        if (end == std::string::npos) end = notes.size();
        std::string line;
        for (std::size_t i = start; i < end; ++i)
            if (notes[i] != '\r') line += notes[i];
        noteLines_.push_back(Cut(line, NoteLineLimit));
        start = end + 1;
    }
    for (const std::string& line : noteLines_)
        if (!line.empty()) kept += line + "\r\n";
    // Assigned last because notes refers to this same string while the lines are taken from it.
    // Empty lines are gone from the document now, just as they are after reading.
    h.Notes = kept;
    // String fails on more than 255 bytes, so without these four cuts one long text would stop the
    // whole save.
    doc_.Page.RowPageBreaks = Cut(doc_.Page.RowPageBreaks, LongTextLimit);
    doc_.Page.ColPageBreaks = Cut(doc_.Page.ColPageBreaks, LongTextLimit);
    doc_.Print.Header = Cut(doc_.Print.Header, LongTextLimit);
    doc_.Print.Footer = Cut(doc_.Print.Footer, LongTextLimit);
}

void TableWriter::Notes() {
    for (std::size_t i = 0; i < noteLines_.size(); ++i) {
        if (noteLines_[i].empty()) continue;
        // The numbers start at 1, since 0 ends the list.
        out_.Byte(static_cast<int>(i + 1));
        out_.String(noteLines_[i]);
    }
    out_.Byte(0);
}

void TableWriter::Definitions() {
    const TableOptions& o = doc_.Options;
    for (int v : {o.LabelColumnWidth, o.ColumnWidth, o.AttrADefault, o.AttrBDefault, o.Decimals,
                  o.MissingValues + 1, o.ZeroFormat + 1, o.Commas, o.Dollar, o.Parentheses,
                  o.MissingIsZero})
        out_.Byte(v);
    for (int g = 1; g <= doc_.Header.LabelGroupCount; ++g)
        for (int r = 1; r <= MaxTableRows; ++r) {
            const RowDefinition& d = doc_.Row(g, r);
            // Must skip the same rows that Prepare left out of RowDefCount, as the reader relies
            // on that count and not on a closing byte.
            if (!RowWritten(d)) continue;
            out_.Byte(g);
            out_.Byte(r);
            out_.Int16(d.DateGroup);
            out_.Int16(d.Decimals);
            out_.Byte(d.Commas);
            out_.Byte(d.Dollar);
            out_.Byte(d.Parentheses);
            out_.Int16(d.MissingValues + 1);
            if (version_ > 1010) out_.Int16(d.Height);
            out_.String(d.Expression);
        }
    for (int g = 1; g <= doc_.Header.DateGroupCount; ++g)
        for (int c = 1; c <= Columns(); ++c) {
            const ColumnDefinition& d = doc_.Column(g, c);
            if (!ColumnWritten(d)) continue;
            out_.Byte(g);
            out_.Byte(c);
            out_.Int16(d.Position);
            out_.Int16(d.Width);
            out_.Int16(d.LabelGroup);
            for (int v : {d.HasOverrides, d.HasDecimals, d.HasCommas, d.HasDollar, d.HasParentheses,
                          d.HasMissingValues})
                out_.Byte(v);
            out_.Int16(d.Decimals);
            out_.Byte(d.Commas);
            out_.Byte(d.Dollar);
            out_.Byte(d.Parentheses);
            out_.Int16(d.MissingValues + 1);
            out_.String(d.Expression);
        }
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            const double v = doc_.Cell(r, c).Value;
            // A missing value gets no record, so reading gives back whatever a new table holds in
            // that cell.
            if (v == MissingValue) continue;
            out_.Byte(r);
            out_.Byte(c);
            if (version_ < 1015)
                out_.Single(static_cast<float>(v));
            else
                out_.Double(v);
        }
    out_.Byte(0);
}

void TableWriter::Lists() {
    const TableOptions& o = doc_.Options;
    // The row lists below share this walk over the rows whose expression is active. Attributes of
    // other rows do not reach the file.
    auto active = [this](auto&& each) {
        for (int g = 1; g <= doc_.Header.LabelGroupCount; ++g)
            for (int r = 1; r <= MaxTableRows; ++r)
                if (IsActiveExpression(doc_.Row(g, r).Expression)) each(g, r, doc_.Row(g, r));
    };
    active([this](int g, int r, const RowDefinition& d) {
        for (auto [kind, value] : {std::pair{1, d.AttrA}, std::pair{2, d.AttrB}}) {
            if (value == 0) continue;
            for (int v : {g, r, kind, value})
                out_.Byte(v);
        }
    });
    out_.Byte(0);
    active([this](int g, int r, const RowDefinition& d) {
        if (d.ZeroFormat == 0) return;
        for (int v : {g, r, d.ZeroFormat + 1})
            out_.Byte(v);
    });
    out_.Byte(0);
    active([this](int g, int r, const RowDefinition& d) {
        if (d.MissingIsZero != 1) return;
        out_.Byte(g);
        out_.Byte(r);
    });
    out_.Byte(0);
    out_.Byte(o.EuropeanFormat);
    if (version_ > 1008) {
        // From 1010 on the places of the printer codes are filled with 255 to keep the layout; the
        // codes themselves are written for 1009.
        for (int code : doc_.LegacyPrinterCodes)
            out_.Byte(version_ >= 1010 ? 255 : code);
    } else {
        for (int i = 0; i < 4; ++i)
            out_.Int16(doc_.LegacyPrinterCodes[static_cast<std::size_t>(i)]);
    }
    if (version_ < 1010)
        for (int i = 1; i <= LegacyStyleCount; ++i) {
            const LegacyStyleEntry& e = doc_.LegacyStyle(i);
            if (e[0] <= 0) continue;
            out_.Byte(i);
            for (int v : e)
                out_.Byte(v);
        }
    // The closing 0 is written for the newer versions too, because the reader looks for the list
    // in every version.
    out_.Byte(0);
    out_.Byte(o.Transpose);
    out_.Int16(o.Delimiters);
    out_.Byte(o.RowFormulas);
    out_.Int16(o.Undefined + 1);
    out_.Int16(o.NotCalculated + 1);
    out_.Int16(o.ConvertMethod + 1);
    // Every active row gets a record here, with 0 when its method is the table's. If the table
    // method is 1, a row with 2 is written as 3.
    active([this, &o](int g, int r, const RowDefinition& d) {
        for (int v : {g, r, d.ConvertMethod == o.ConvertMethod ? 0 : d.ConvertMethod + 1})
            out_.Byte(v);
    });
    out_.Byte(0);
    if (version_ >= 1010)
        for (int g = 1; g <= MaxGroups; ++g)
            for (int c = 1; c <= MaxTableColumns; ++c)
                if (doc_.ColumnHidden(g, c)) {
                    out_.Byte(g);
                    out_.Byte(c);
                }
    out_.Byte(0);
    if (version_ >= 1008) {
        out_.Byte(o.SuppressMissing);
        out_.Byte(o.ReservedOption1 + 1);
        out_.Byte(o.MissingIsUndefined);
    }
    if (version_ <= 1008) return;
    out_.Byte(o.ReservedOption2 + 1);

    const ReservedBlockB& b = doc_.BlockB;
    for (int v : b.Bytes)
        out_.Byte(v);
    for (int v : b.Words)
        out_.Int16(v);
    out_.Byte(b.Flag);
    for (const std::string& t : b.Texts)
        out_.String(t);
    for (int v : b.LastWords)
        out_.Int16(v);
    const ReservedBlockA& a = doc_.BlockA;
    out_.Byte(a.First);
    for (int v : a.Words)
        out_.Int16(v);
    for (const std::string& t : a.Texts)
        out_.String(t);
    for (int v : a.Bytes)
        out_.Byte(v);
    out_.Int16(a.Last);
    const ReservedBlockC& c = doc_.BlockC;
    out_.Byte(c.First);
    for (int v : c.Words)
        out_.Int16(v);
    for (const std::string& t : c.Texts)
        out_.String(t);
    out_.String(doc_.Print.Header);
    out_.String(doc_.Print.Footer);
    out_.Int16(doc_.Print.Reserved);
}

void TableWriter::Texts() {
    if (version_ >= 1010) {
        for (int r = 1; r <= MaxTableRows; ++r)
            for (int c = 1; c <= MaxTableColumns; ++c) {
                const TableCell& cell = doc_.Cell(r, c);
                // The reader marks each text as entered, so text that a code cell holds without an
                // entry is left out; it would come back as if typed.
                if (cell.Text.empty() || (doc_.IsCodeCell(r, c) && !cell.TextEntered)) continue;
                out_.Byte(r);
                out_.Byte(c);
                out_.String(Cut(cell.Text, CellTextLimit));
            }
        out_.Byte(0);
        return;
    }
    // In the older layout an empty cell becomes as many blanks as the table's general column
    // width, whatever width its own column has.
    const std::string blank(static_cast<std::size_t>(std::max(doc_.Options.ColumnWidth, 0)), ' ');
    const int lines = version_ == OldTableVersion ? MaxTableRows : 99;
    for (int r = 1; r <= lines; ++r) {
        std::string line;
        for (int c = 1; c <= OldLayoutColumns; ++c) {
            const std::string& t = doc_.Cell(r, c).Text;
            line += t.empty() ? blank : t;
        }
        // For a line of blanks find_last_not_of gives npos, and adding 1 makes it 0, so the line
        // becomes empty. Blanks at the end are not stored.
        line = Cut(line.substr(0, line.find_last_not_of(' ') + 1), CellTextLimit);
        std::size_t pending = 0;
        // Blanks are held back until another character follows. "a", five blanks and "b" become a,
        // 0, 5, b; a single blank is written as itself, one byte instead of two.
        for (char ch : line) {
            if (ch == ' ') {
                ++pending;
                continue;
            }
            // A count byte holds at most 255 blanks.
            while (pending > 1) {
                const std::size_t n = std::min<std::size_t>(pending, 255);
                out_.Byte(0);
                out_.Byte(static_cast<int>(n));
                pending -= n;
            }
            if (pending == 1) out_.Byte(' ');
            pending = 0;
            out_.Byte(static_cast<unsigned char>(ch));
        }
        out_.Byte(13);
    }
}

// The order must be that of TableReader::Font, since the fields carry no marks.
void TableWriter::Font(const TableFont& f) {
    out_.String(f.Name);
    out_.Single(f.Size);
    out_.Flag(f.Italic);
    out_.Flag(f.Bold);
    out_.Flag(f.Underline);
    out_.Flag(f.Strikethru);
    out_.Byte(f.Alignment);
    out_.Int32(f.ForeColor);
    out_.Int32(f.BackColor);
}

// Decides whether a cell needs a format record. A difference in font, style or colour is enough; a
// difference in alignment alone has an exception for empty cells in column 1.
bool TableWriter::FormatDiffers(int r, int c) const {
    const TableFont& f = doc_.Cell(r, c).Format;
    const TableFont& t = doc_.Font;
    if (f.Name != t.Name || f.Size != t.Size || f.Italic != t.Italic || f.Bold != t.Bold ||
        f.Underline != t.Underline || f.Strikethru != t.Strikethru || f.ForeColor != t.ForeColor ||
        f.BackColor != t.BackColor)
        return true;
    if (f.Alignment == t.Alignment) return false;
    if (c != 1 || f.Alignment != 0 || !doc_.Cell(r, c).Text.empty()) return true;
    // An empty first-column cell is left-aligned by the grid under a label; it counts only
    // where a row and the first column both carry definitions.
    bool rowDefined = false;
    for (int g = 1; g <= MaxGroups && !rowDefined; ++g) {
        if (IsSavedExpression(doc_.Row(g, r).Expression)) {
            rowDefined = true;
            break;
        }
        // The nearest row above that is not empty decides: below "#Heading" an empty row counts as
        // defined, below "GDP" it does not.
        for (int above = r - 1; above >= 1; --above) {
            const std::string& e = doc_.Row(g, above).Expression;
            if (e.empty()) continue;
            rowDefined = e.front() == '#';
            break;
        }
    }
    bool columnDefined = false;
    for (int g = 1; g <= MaxGroups; ++g)
        columnDefined = columnDefined || IsSavedExpression(doc_.Column(g, 1).Expression);
    return rowDefined && columnDefined;
}

void TableWriter::Formats() {
    Font(doc_.Font);
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c)
            if (FormatDiffers(r, c)) {
                out_.Byte(r);
                out_.Byte(c);
                Font(doc_.Cell(r, c).Format);
            }
    out_.Byte(0);
    // The engine reads the style word first, then the sides.
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            const CellBorder& b = doc_.Cell(r, c).Border;
            // A border needs both a style and a type to be stored.
            if (b.Type == 0 || b.Style == 0) continue;
            out_.Byte(r);
            out_.Byte(c);
            out_.Int16(b.Style);
            out_.Int16(b.Type);
        }
    out_.Byte(0);
    const GridSettings& g = doc_.Grid;
    if (version_ >= 1016)
        for (std::int32_t w : g.ColumnTwips)
            out_.Int32(w);
    if (version_ >= 1017)
        for (std::int32_t h : g.RowTwips)
            out_.Int32(h);
    out_.Byte(g.FrozenColumns);
    out_.Byte(g.FrozenRows);
    out_.Flag(g.GridLines);
    out_.Flag(g.SolidGridLines);
    // GridSettingsSection refuses the file unless this byte is 0.
    out_.Byte(0);
}

void TableWriter::Tail() {
    const PageSetup& p = doc_.Page;
    const GridSettings& g = doc_.Grid;
    // The heading height belongs to the versions above 1010 as a whole and is read before the
    // tagged blocks. Those must keep their order, as the reader stops at the first unexpected tag.
    out_.Int16(doc_.Options.HeadingRowHeight);
    out_.Int16(TagPageLayout);
    out_.Flag(p.PrintDatesLabels);
    out_.Flag(p.SmartPrint);
    out_.String(p.RowPageBreaks);
    out_.String(p.ColPageBreaks);
    for (std::int32_t m : {g.LeftMargin, g.TopMargin, g.RightMargin, g.BottomMargin})
        out_.Int32(m);
    out_.Flag(g.PrintBorder);
    out_.Flag(g.PrintColor);
    out_.Flag(g.PrintGridLines);
    out_.Int16(g.Orientation);
    out_.Int16(TagHeaderFooterFonts);
    Font(p.HeaderFont);
    Font(p.FooterFont);
    out_.Int16(TagScale);
    out_.Single(p.Scale);
}

bool TableWriter::Write() {
    // Must come first: the counts in the header and the note lines are made here.
    Prepare();
    const TableHeader& h = doc_.Header;
    out_.Int16(h.Version);
    out_.Int16(h.RowDefCount);
    out_.Int16(h.ColDefCount);
    Notes();
    Definitions();
    Lists();
    // The cell values are part of Definitions and are written either way; what is left out here is
    // the texts, formats, borders and grid settings.
    if (!definitionsOnly_) {
        Texts();
        if (version_ >= 1010) Formats();
    }
    if (version_ > 1010) Tail();
    return !out_.Failed();
}

}  // namespace

int VersionForPath(std::string_view path) {
    // The folder part goes first, so that a dot in a folder name is not taken for an extension.
    const auto slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return CurrentTableVersion;
    std::string ext(name.substr(dot + 1));
    for (char& ch : ext)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // "plan.tab" gives the old version; "plan.tab.bak" and a name without a dot give the current
    // one.
    return ext == "TAB" ? OldTableVersion : CurrentTableVersion;
}

// Fills the given document directly, so it should be newly set up, and it is not to be used when
// the outcome is not ok.
TableFileOutcome ReadTableBytes(std::span<const std::uint8_t> bytes, std::string_view path,
                                TableDocument& doc) {
    if (bytes.empty()) return {false, "Zero length file " + std::string(path)};
    return TableReader(bytes, path, doc).Read();
}

TableFileOutcome ReadTableFile(std::string_view path, const NewTableDefaults& defaults,
                               TableDocument& doc) {
    const std::string name(path);
    struct stat st {};
    // Asked separately so that a file that does not exist gets another message than one that
    // cannot be opened.
    if (::stat(name.c_str(), &st) != 0) return {false, "Cannot find " + name};
    std::ifstream in(name, std::ios::binary);
    if (!in) return {false, "Cannot open " + name};
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (in.bad()) return {false, "Cannot read " + name};
    TableDocument fresh;
    // The reader sets only what the file holds; the defaults must be in place first for all the
    // rest.
    fresh.InitTable(defaults);
    TableFileOutcome outcome = ReadTableBytes(bytes, path, fresh);
    // The caller's document is replaced only after a complete read and is unchanged by a failed
    // one.
    if (outcome.ok) doc = std::move(fresh);
    return outcome;
}

// Reads no further than the notes, so later damage goes unnoticed. Failures come back as texts to
// show in place of the notes.
std::string TableNotesOfBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return TableIsEmpty;
    ByteReader in(bytes);
    const int version = in.Int16();
    const int rowDefs = in.Int16();
    const int colDefs = in.Int16();
    if (in.Failed() || !InRange(version, OldestTableVersion, CurrentTableVersion) ||
        !InRange(rowDefs, 0, MaxRowRecords) || !InRange(colDefs, 0, MaxColumnRecords))
        return CannotReadTable;
    std::string notes;
    for (int line = in.Byte(); line > 0 && !in.Failed(); line = in.Byte()) {
        const std::string text = in.String();
        // If the bytes end inside a line, the whole lines before it are still given.
        if (in.Failed()) break;
        notes += text + "\r\n";
    }
    return notes.empty() ? std::string(NoNotes) : notes;
}

std::string ReadTableNotes(std::string_view path) {
    // Real notes are at most nine short lines; the start of any file is plenty.
    constexpr std::size_t NotesReadLimit = 64 * 1024;
    // Only plain files: a pipe or device of that name would block the reader.
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return CannotReadTable;
    std::ifstream in{std::string(path), std::ios::binary};
    if (!in) return CannotReadTable;
    std::vector<std::uint8_t> bytes(NotesReadLimit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return CannotReadTable;
    // A file shorter than the buffer sets the fail state but not bad; gcount then gives the bytes
    // that were really read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return TableNotesOfBytes(bytes);
}

// Changes the document as well: texts are cut and counts, positions and heights recomputed. After
// a failure bytes holds an unfinished table.
TableFileOutcome EncodeTable(TableDocument& doc, int version, bool definitionsOnly,
                             std::string_view path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    TableWriter writer(doc, version, definitionsOnly, bytes);
    if (!writer.Write()) return {false, "Cannot write " + std::string(path)};
    return {true, {}};
}

TableFileOutcome WriteTableFile(TableDocument& doc, std::string_view path, bool definitionsOnly) {
    const std::string name(path);
    std::vector<std::uint8_t> bytes;
    // The table is encoded in memory first, so a failure there returns before the file replacement
    // is started.
    TableFileOutcome outcome = EncodeTable(doc, VersionForPath(path), definitionsOnly, path, bytes);
    if (!outcome.ok) return outcome;
    // Written beside the target and renamed over it only when whole.
    platform::FileReplacement file(name);
    if (!file.IsOpen()) return {false, "Cannot open " + name};
    if (!file.WriteAll(bytes) || !file.Commit()) return {false, "Cannot write " + name};
    return {true, {}};
}

std::vector<std::string> TextsLostInOldLayout(const TableDocument& doc) {
    std::vector<std::string> lost;
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = OldLayoutColumns + 1; c <= MaxTableColumns; ++c)
            if (!doc.Cell(r, c).Text.empty())
                lost.push_back("R" + std::to_string(r) + "C" + std::to_string(c));
    return lost;
}

}  // namespace quorin::tables

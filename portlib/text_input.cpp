// The text input object: a stack of line sources read through the runtime's scanner. Owns
// the loading of lines per source kind, the end rules of sources and lines, and the typed
// readers; the scanner's flags stay process-wide and are switched per source.

#include "portlib/text_input.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "portlib/console.h"

namespace {

// Callers of the exported functions may pass a null status, so status writes to them go through
// here. ReadPipeBytes, by contrast, dereferences its status directly and needs a real one.
void SetStatus(std::uint8_t* status, std::uint8_t value) {
    if (status != nullptr) *status = value;
}

// Valid only with depth above 0, since an empty stack would index sources[-1]; callers test the
// depth first or rely on a read that just succeeded. The reference names a slot, so fetch it again
// after a pop.
TxiSource& Top(TxiObject* h) {
    return h->sources[h->depth - 1];
}

// Copies at most `size` characters and a terminator.
void CopyOut(char* buffer, std::int32_t size, const char* text, std::size_t length) {
    // `size` does not count the terminator, so the buffer needs size + 1 bytes; size 0 still
    // writes an empty string. Longer text is cut silently: 30 characters into size 19 keep the
    // first 19.
    if (buffer == nullptr || size < 0) return;
    const std::size_t n = std::min<std::size_t>(length, static_cast<std::size_t>(size));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

void CopyOut(char* buffer, std::int32_t size, const char* text) {
    CopyOut(buffer, size, text, std::strlen(text));
}

// Shared first half of the TxiCnx functions. It returns null with status 1 already set when the
// object is null or full, so those callers only fill in their own field on success.
TxiSource* Push(TxiObject* h, std::uint8_t kind, std::uint8_t lineEnd, std::uint8_t sourceEnd,
                std::uint8_t* status) {
    if (h == nullptr || h->depth >= h->maxDepth) {
        SetStatus(status, TXI_TOO_MANY_LEVELS);
        return nullptr;
    }
    // The old depth is the index of the free slot. The slot must be cleared because TxiOpen leaves
    // the array untouched and a popped source leaves its state behind; start 0 then makes the
    // first read load a line.
    TxiSource& s = h->sources[h->depth++];
    std::memset(&s, 0, sizeof s);
    s.kind = kind;
    s.lineEnd = lineEnd;
    s.sourceEnd = sourceEnd;
    s.socket = NMP_NO_SOCKET;
    // The private copy of the process-wide flags lets PopTop bring them back when this source is
    // on top again, and lets NextToken undo a switch made for one read.
    ScanGetConfig(&s.scanFlags);
    SetStatus(status, TXI_OK);
    return &s;
}

// Marks the line consumed; the text stays for TxiPSLine.
void ReleaseLine(TxiSource& s) {
    // Start 0 is the signal for NextToken and TxiRSLine to load a line before reading on.
    s.start = 0;
    s.position = 0;
    // A string, and a console without the source-end flag, supply one line only, so using it up
    // ends the source. Files, pipes and a prompting console stay open until a load finds their
    // end. The ended source remains on the stack until the next read, which lets TxiPSLine revive
    // it.
    if ((s.kind == TXI_CONSOLE && !s.sourceEnd) || s.kind == TXI_STRING) s.ended = 1;
}

// Reads exactly `length` bytes; false with the status when the socket fails or closes.
bool ReadPipeBytes(NmpSocket socket, char* buffer, std::int32_t length, std::uint8_t* status) {
    // One read may deliver fewer bytes than asked for, so the loop goes on with the remainder.
    // Length 0 skips it and succeeds, which is how an empty line passes.
    while (length > 0) {
        std::int32_t count = 0;
        NmpRead(socket, buffer, length, &count, status);
        if (*status != NMP_OK) return false;
        buffer += count;
        length -= count;
    }
    *status = NMP_OK;
    return true;
}

// One line of a named-pipe source; characters beyond the line's room are read and dropped
// so that the next line starts where it should.
std::uint8_t LoadPipeLine(TxiSource& s) {
    // Read as unsigned so that a length byte above 127 does not turn negative when the two are
    // combined.
    unsigned char prefix[2];
    std::uint8_t status = NMP_OK;
    if (ReadPipeBytes(s.socket, reinterpret_cast<char*>(prefix), 2, &status)) {
        // Bytes 44 and 1 give 44 + 256 = 300; then 255 characters are kept and 45 are dropped
        // below.
        const std::int32_t length = prefix[0] | (prefix[1] << 8);
        const std::int32_t kept = std::min(length, TXI_LINE_CHARS);
        if (ReadPipeBytes(s.socket, s.line, kept, &status)) {
            char dropped[256];
            std::int32_t rest = length - kept;
            // The dropped part can be up to 65535 - 255 = 65280 characters, so it is drained in
            // pieces of at most 256. A failure changes status and stops the loop.
            while (rest > 0 && status == NMP_OK) {
                const std::int32_t n = std::min<std::int32_t>(rest, sizeof dropped);
                ReadPipeBytes(s.socket, dropped, n, &status);
                rest -= n;
            }
            if (status == NMP_OK) {
                s.length = kept;
                return TXI_OK;
            }
        }
    }
    // Each failed read ends up here, also one in the middle of a line. The length is still the 0
    // set by LoadLine, so a partly received line is never shown as text.
    s.ended = 1;
    // End of data counts as the normal end of the source even when it falls inside a line; other
    // failures give status 6.
    return status == NMP_END_OF_DATA ? TXI_OK : TXI_PIPE_ERROR;
}

// Loads the next line of the source. On its end the source is marked ended (status 0); a
// read failure also ends it and gives status 5 or 6.
std::uint8_t LoadLine(const TxiObject* h, TxiSource& s) {
    // The line is emptied first, so a source that turns out to have ended leaves no text of the
    // previous line.
    s.length = 0;
    s.line[0] = '\0';
    std::uint8_t result = TXI_OK;
    switch (s.kind) {
        case TXI_CONSOLE: {
            // The prompt is given again for each line loaded, so a console with the source-end
            // flag prompts until input ends.
            ConPrompt(s.prompt);
            const std::int32_t n = ConReadLine(s.line, TXI_LINE_CHARS);
            // Without this a source that keeps prompting would spin at the end of input.
            if (n < 0)
                s.ended = 1;
            else
                s.length = n;
            break;
        }
        case TXI_FILE: {
            std::uint32_t count = 0;
            std::uint8_t status = FIL_OK;
            FilRead(s.file, s.line, TXI_LINE_CHARS, &count, &status);
            if (status == FIL_OK)
                s.length = static_cast<std::int32_t>(count);
            else
                s.ended = 1;
            // End of file is not an error: the source is only marked ended and the status stays 0.
            if (status != FIL_OK && status != FIL_END_OF_FILE) result = TXI_FILE_ERROR;
            break;
        }
        case TXI_PIPE:
            result = LoadPipeLine(s);
            break;
        default:  // a string has its one line from the start
            s.ended = 1;
            break;
    }
    // The length is at most 255 and the array has 256 places, so the terminator fits. strstr below
    // depends on it.
    s.line[s.length] = '\0';
    // The cut happens before any scanning, so a marker inside a quoted text cuts there as well.
    // With marker "--", the line "abc -- x" becomes "abc " with length 4. A marker in the first
    // column leaves an empty line, which still counts as loaded.
    if (h->markerKind == TXI_MARKER_CUT && h->markerLength > 0) {
        if (const char* cut = std::strstr(s.line, h->marker)) {
            s.length = static_cast<std::int32_t>(cut - s.line);
            s.line[s.length] = '\0';
        }
    }
    // An ended source keeps start 0, as it has no line to scan.
    if (!s.ended) {
        s.start = 1;
        s.position = 0;
    }
    return result;
}

// Used both by TxiDscnx and by the readers when a source has ended; the readers pass `close` as
// true and a null status, so a close failure there goes unreported.
void PopTop(TxiObject* h, bool close, std::uint8_t* status) {
    if (h == nullptr || h->depth == 0) return SetStatus(status, TXI_EXHAUSTED);
    TxiSource& s = Top(h);
    std::uint8_t result = TXI_OK;
    // Only files and pipes hold something to close. Without `close` the file or socket stays open
    // and is left to the caller.
    if (close && s.kind == TXI_FILE) {
        std::uint8_t closed = FIL_OK;
        FilClose(s.file, &closed);
        if (closed != FIL_OK) result = TXI_FILE_ERROR;
    } else if (close && s.kind == TXI_PIPE) {
        std::uint8_t closed = NMP_OK;
        NmpClose(s.socket, &closed);
        if (closed != NMP_OK) result = TXI_PIPE_ERROR;
    }
    // The source leaves the stack even when closing failed, so a failed close cannot block the
    // sources below it.
    --h->depth;
    // The scanner's flags are process-wide, so the source now on top needs its own put back before
    // its next line is scanned. When the stack becomes empty the flags stay as they are.
    if (h->depth > 0) ScanConfig(Top(h).scanFlags);
    SetStatus(status, result);
}

// Flags changed for one read: bits in `clear` go, bits in `set` come.
struct FlagSwitch {
    // NextToken clears first and sets afterwards, so a bit named in both ends up set. PathFlags
    // relies on this.
    std::uint16_t set = 0;
    std::uint16_t clear = 0;
    bool Any() const { return set != 0 || clear != 0; }
};

// Token uses the scanner's ordinary rules through Scan; White goes through ScanWhite and serves
// TxiRWhite.
enum class ScanMode { Token, White };

// The next token of the stack (the TxiRToken rules); returns the status.
std::uint8_t NextToken(TxiObject* h, ScanToken* token, ScanMode mode = ScanMode::Token,
                       FlagSwitch flags = {}) {
    // The token is prepared before the checks, so on an early return the caller still gets a
    // cleared token of kind SCAN_TEXT_END.
    std::memset(token, 0, sizeof *token);
    token->kind = SCAN_TEXT_END;
    if (h == nullptr) return TXI_EXHAUSTED;
    // Each round pops an ended source, loads a line if none is loaded, and scans one token. A
    // round that yields nothing to report goes on to the next line or the source below, so one
    // call can pass over several empty lines and sources.
    for (;;) {
        if (h->depth == 0) return TXI_EXHAUSTED;
        TxiSource& s = Top(h);
        if (s.ended) {
            PopTop(h, true, nullptr);
            continue;
        }
        if (s.start == 0) {
            const std::uint8_t loaded = LoadLine(h, s);
            // A failed load has also marked the source ended, so the error is reported once and
            // the next read pops the source and continues below it.
            if (loaded != TXI_OK) return loaded;
            if (s.ended) {
                // Without the source-end flag the next round pops the source silently. With it the
                // source stays on the stack for this one report and is popped by the following
                // read.
                if (!s.sourceEnd) continue;
                token->kind = SCAN_SOURCE_END;
                return TXI_OK;
            }
        }
        // The switch is based on the source's own flags and undone right after the scan, so that
        // neither later tokens nor other users of the scanner see it.
        if (flags.Any()) ScanConfig((s.scanFlags & ~flags.clear) | flags.set);
        std::int32_t start = 0;
        if (mode == ScanMode::White)
            ScanWhite(s.line, &start, &s.position, token);
        else
            Scan(s.line, &start, &s.position, token);
        if (flags.Any()) ScanConfig(s.scanFlags);
        if (token->kind != SCAN_TEXT_END) {
            // The marker is compared with the line's text at the token's start, not with the
            // token, so a marker of several characters matches even if the scanner splits it. A
            // marker further inside a token is not noticed. `start` is 1-based, hence the - 1.
            const bool marker = h->markerKind == TXI_MARKER_TOKEN && h->markerLength > 0 &&
                                std::strncmp(s.line + start - 1, h->marker, h->markerLength) == 0;
            if (!marker) {
                s.start = start;
                return TXI_OK;
            }
        }
        // Reached when the line is used up or a marker cut it short; both count as the line's end.
        ReleaseLine(s);
        if (s.lineEnd) {
            // The token may hold the marker just scanned, so it is cleared before the line end is
            // reported.
            std::memset(token, 0, sizeof *token);
            token->kind = SCAN_TEXT_END;
            return TXI_OK;
        }
    }
}

// A token of one of the wanted kinds, else status 3.
std::uint8_t Expect(TxiObject* h, ScanToken* token, std::initializer_list<std::uint8_t> kinds,
                    FlagSwitch flags = {}) {
    // A line end or source end arrives with status TXI_OK and its own kind, so it fails the check
    // below and gives status 3 to typed readers. The rejected token can be read again after
    // TxiPToken.
    const std::uint8_t status = NextToken(h, token, ScanMode::Token, flags);
    if (status != TXI_OK) return status;
    return std::find(kinds.begin(), kinds.end(), token->kind) != kinds.end() ? TXI_OK
                                                                             : TXI_WRONG_TOKEN;
}

// An integer or, when `real`, a real too, after an optional "-" token.
std::uint8_t ReadNumber(TxiObject* h, bool real, double* value) {
    // The sign is a token of its own, so "-12" takes two reads. TxiPToken afterwards goes back to
    // the number only, as the source remembers just the last token's start.
    ScanToken token;
    std::uint8_t status = NextToken(h, &token);
    if (status != TXI_OK) return status;
    const bool negative = token.kind == SCAN_DELIMITER && token.character == '-';
    if (negative && (status = NextToken(h, &token)) != TXI_OK) return status;
    // A double holds each 32-bit integer exactly, so TxiRInt can share this path and convert back
    // without loss.
    double v = 0;
    if (token.kind == SCAN_INT16)
        v = token.int16;
    else if (token.kind == SCAN_INT32)
        v = token.int32;
    else if (token.kind == SCAN_REAL && real)
        v = token.real.value;
    else
        return TXI_WRONG_TOKEN;
    *value = negative ? -v : v;
    return TXI_OK;
}

FlagSwitch PathFlags(std::uint8_t pathKind, bool wild) {
    FlagSwitch f;
    // Both path styles and both case conversions are cleared, whatever the source had on; the line
    // below turns exactly one path style back on.
    f.clear = SCAN_BACKSLASH_PATHS | SCAN_SLASH_PATHS | SCAN_UPPER_CASE | SCAN_LOWER_CASE;
    f.set = pathKind == 0 ? SCAN_BACKSLASH_PATHS : SCAN_SLASH_PATHS;
    if (wild)
        f.set |= SCAN_WILDCARDS;
    else
        f.clear |= SCAN_WILDCARDS;
    return f;
}

void ReadFile(TxiObject* h, std::uint8_t pathKind, char* buffer, std::int32_t size,
              std::uint8_t* wild, std::uint8_t* status) {
    // A non-null `wild` is what selects the wildcard mode, so TxiRWildFile always passes a place
    // for it, even when its own caller does not want the answer.
    const bool wildcards = wild != nullptr;
    ScanToken token;
    std::uint8_t result;
    if (wildcards)
        result =
            Expect(h, &token, {SCAN_FILE, SCAN_WILD_FILE, SCAN_IDENTIFIER, SCAN_WILD_IDENTIFIER},
                   PathFlags(pathKind, true));
    else
        result = Expect(h, &token, {SCAN_FILE, SCAN_IDENTIFIER}, PathFlags(pathKind, false));
    if (result == TXI_OK) {
        // The scanner keeps the text in a different field for file and identifier tokens, so the
        // kind decides which one is copied.
        const bool file = token.kind == SCAN_FILE || token.kind == SCAN_WILD_FILE;
        CopyOut(buffer, size, file ? token.file : token.identifier);
        if (wildcards)
            *wild = token.kind == SCAN_WILD_FILE || token.kind == SCAN_WILD_IDENTIFIER ? 1 : 0;
    }
    SetStatus(status, result);
}

void ReadObject(TxiObject* h, TxiObjectName* object, std::uint8_t* bankOrNameWild,
                std::uint8_t* qualifierWild, std::uint8_t* status) {
    // A non-null `bankOrNameWild` selects the wildcard mode and requires `qualifierWild` to be
    // non-null too, as both are then written.
    const bool wildcards = bankOrNameWild != nullptr;
    ScanToken token;
    const std::uint8_t result =
        wildcards ? Expect(h, &token,
                           {SCAN_OBJECT, SCAN_IDENTIFIER, SCAN_WILD_OBJECT, SCAN_WILD_IDENTIFIER},
                           {SCAN_WILDCARDS, 0})
                  : Expect(h, &token, {SCAN_OBJECT, SCAN_IDENTIFIER});
    if (result == TXI_OK && object != nullptr) {
        // A plain identifier fills only the name, so clearing first makes bank and qualifier empty
        // strings. The parts hold 20 places each: 19 characters and the terminator.
        std::memset(object, 0, sizeof *object);
        if (token.kind == SCAN_OBJECT || token.kind == SCAN_WILD_OBJECT) {
            CopyOut(object->bank, 19, token.object.bank);
            CopyOut(object->name, 19, token.object.name);
            CopyOut(object->qualifier, 19, token.object.qualifier);
            if (wildcards) {
                *bankOrNameWild = token.object.bankWild || token.object.nameWild;
                *qualifierWild = token.object.qualifierWild;
            }
        } else {
            CopyOut(object->name, 19, token.identifier);
            if (wildcards) {
                *bankOrNameWild = token.kind == SCAN_WILD_IDENTIFIER ? 1 : 0;
                *qualifierWild = 0;
            }
        }
    }
    SetStatus(status, result);
}

// Text after an open quote, continued over the following lines of the top source until
// the closing quote.
std::uint8_t ContinueQuoted(TxiObject* h, std::string& text, ScanToken& token) {
    // Works on the top source only and never pops, so a quote cannot run on into the source below.
    // Lines come through LoadLine, so a cut marker still applies to them, while a token marker is
    // not looked for.
    for (;;) {
        TxiSource& s = Top(h);
        // A console line or a string has no further lines of its own.
        ReleaseLine(s);
        if (s.ended) return TXI_WRONG_TOKEN;
        const std::uint8_t loaded = LoadLine(h, s);
        if (loaded != TXI_OK) return loaded;
        if (s.ended) return TXI_WRONG_TOKEN;
        std::int32_t start = 0;
        ScanClosed(s.line, &start, &s.position, &token);
        // Here SCAN_QUOTED_OPEN means that the quote opened earlier has been closed. The closing
        // quote is the last character consumed, so with the line 'end" x' the position is 4 and
        // the first 3 characters belong to the text.
        if (token.kind == SCAN_QUOTED_OPEN) {  // closed on this line
            text.append(s.line, static_cast<std::size_t>(s.position - 1));
            s.start = start;
            return TXI_OK;
        }
        text.append(s.line, static_cast<std::size_t>(s.length));
    }
}

}  // namespace

extern "C" {

// The sources are not initialized here, as Push clears each slot when it is taken. Nothing is
// closed either, so reopening an object in use forgets its files and sockets.
void TxiOpen(std::uint8_t maxDepth, TxiObject* object, TxiObject** handle) {
    if (handle != nullptr) *handle = object;
    if (object == nullptr) return;
    object->markerKind = TXI_MARKER_NONE;
    std::memset(object->marker, 0, sizeof object->marker);
    object->markerLength = 0;
    object->depth = 0;
    object->maxDepth = maxDepth;
}

void TxiCnxCon(TxiObject* handle, const char* prompt, std::uint8_t lineEnd, std::uint8_t sourceEnd,
               std::uint8_t* status) {
    TxiSource* s = Push(handle, TXI_CONSOLE, lineEnd, sourceEnd, status);
    if (s != nullptr && prompt != nullptr) CopyOut(s->prompt, TXI_PROMPT_CHARS, prompt);
}

void TxiCnxFil(TxiObject* handle, FilRecord* file, std::uint8_t lineEnd, std::uint8_t sourceEnd,
               std::uint8_t* status) {
    // Only the pointer is kept, so the record must stay valid until the source is popped. The read
    // that pops it also closes the file.
    TxiSource* s = Push(handle, TXI_FILE, lineEnd, sourceEnd, status);
    if (s != nullptr) s->file = file;
}

void TxiCnxNmp(TxiObject* handle, NmpSocket socket, std::uint8_t lineEnd, std::uint8_t sourceEnd,
               std::uint8_t* status) {
    TxiSource* s = Push(handle, TXI_PIPE, lineEnd, sourceEnd, status);
    if (s != nullptr) s->socket = socket;
}

void TxiCnxStr(TxiObject* handle, const char* text, std::uint8_t lineEnd, std::uint8_t* status) {
    TxiSource* s = Push(handle, TXI_STRING, lineEnd, 0, status);
    if (s == nullptr) return;
    // The text is copied, at most 255 characters of it, so the caller's string need not outlive
    // the call. Null counts as an empty string.
    CopyOut(s->line, TXI_LINE_CHARS, text == nullptr ? "" : text);
    s->length = static_cast<std::int32_t>(std::strlen(s->line));
    // Start 1 marks the line as already loaded. With 0 the first read would call LoadLine, which
    // empties the line and ends a string source.
    s->start = 1;
}

void TxiDscnx(TxiObject* handle, std::uint8_t close, std::uint8_t* status) {
    PopTop(handle, close != 0, status);
}

void TxiStatus(TxiObject* handle, TxiStatusRecord* record) {
    if (handle == nullptr || record == nullptr) return;
    std::memset(record, 0, sizeof *record);
    record->depth = handle->depth;
    for (int i = 0; i < handle->depth; ++i) {
        if (handle->sources[i].kind == TXI_FILE) ++record->files;
        if (handle->sources[i].kind == TXI_PIPE) ++record->pipes;
    }
    if (handle->depth > 0) record->topKind = Top(handle).kind;
    // These are the flags in force in the scanner, not the top source's copy; the two can differ
    // if the scanner was configured elsewhere.
    ScanGetConfig(&record->scanFlags);
    record->markerKind = handle->markerKind;
    std::memcpy(record->marker, handle->marker, sizeof record->marker);
}

void TxiConfig(TxiObject* handle, const TxiSettings* settings) {
    if (handle == nullptr || settings == nullptr) return;
    handle->markerKind = settings->markerKind;
    std::memset(handle->marker, 0, sizeof handle->marker);
    // The length is bounded by strnlen, so a marker that fills its array without a terminator is
    // not read past its third character.
    CopyOut(handle->marker, TXI_MARKER_CHARS, settings->marker,
            strnlen(settings->marker, TXI_MARKER_CHARS));
    handle->markerLength = static_cast<std::uint8_t>(std::strlen(handle->marker));
    ScanConfig(settings->scanFlags);
    // Without this copy the new flags would be lost at the next one-read switch, which restores
    // the source's own. Sources further down keep theirs until they are on top again.
    if (handle->depth > 0) Top(handle).scanFlags = settings->scanFlags;
}

void TxiRToken(TxiObject* handle, ScanToken* token, std::uint8_t* status) {
    // NextToken writes to the token unconditionally, so a caller that passes null gets a local one
    // and simply skips a token.
    ScanToken ignored;
    SetStatus(status, NextToken(handle, token != nullptr ? token : &ignored));
}

void TxiPToken(TxiObject* handle) {
    if (handle == nullptr || handle->depth == 0) return;
    TxiSource& s = Top(handle);
    // In "abc def" the token "def" has start 5, so the position goes back to 4. With start 0 no
    // line is loaded and the call does nothing, so a reported line end cannot be put back.
    if (s.start > 0) s.position = s.start - 1;
}

void TxiRSLine(TxiObject* handle, char* buffer, std::int32_t size, std::uint8_t* status) {
    // The buffer is emptied first, so it holds an empty string on each failing return.
    CopyOut(buffer, size, "");
    if (handle == nullptr) return SetStatus(status, TXI_EXHAUSTED);
    for (;;) {
        if (handle->depth == 0) return SetStatus(status, TXI_EXHAUSTED);
        TxiSource& s = Top(handle);
        if (s.ended) {
            PopTop(handle, true, nullptr);
            continue;
        }
        if (s.start == 0) {
            const std::uint8_t loaded = LoadLine(handle, s);
            if (loaded != TXI_OK) return SetStatus(status, loaded);
            if (s.ended) {
                if (!s.sourceEnd) continue;
                return SetStatus(status, TXI_WRONG_TOKEN);  // the source's end, consumed
            }
        }
        // After "abc" in "abc def" the position is 3 and the result is " def", blank included. If
        // the last token reached the line's end the result is empty with status 0, not the next
        // line.
        const std::int32_t from = std::min(s.position, s.length);
        CopyOut(buffer, size, s.line + from, static_cast<std::size_t>(s.length - from));
        ReleaseLine(s);
        return SetStatus(status, TXI_OK);
    }
}

void TxiPSLine(TxiObject* handle) {
    if (handle == nullptr || handle->depth == 0) return;
    TxiSource& s = Top(handle);
    s.start = 1;
    s.position = 0;
    // Revives a string or one-line console that ReleaseLine ended, as long as no later read has
    // popped it. After a pop, the call acts on the source that is now on top.
    s.ended = 0;
}

void TxiRWhite(TxiObject* handle, char* buffer, std::int32_t size, std::uint8_t* status) {
    ScanToken token;
    std::uint8_t result = NextToken(handle, &token, ScanMode::White);
    // An end token has no text on the line to copy, so both kinds become status 3.
    if (result == TXI_OK && (token.kind == SCAN_TEXT_END || token.kind == SCAN_SOURCE_END))
        result = TXI_WRONG_TOKEN;
    if (result == TXI_OK) {
        const TxiSource& s = Top(handle);
        // The text comes from the line itself: with start 3 and position 7 it begins at index 2
        // and has 7 - 2 = 5 characters.
        CopyOut(buffer, size, s.line + s.start - 1,
                static_cast<std::size_t>(s.position - (s.start - 1)));
    }
    SetStatus(status, result);
}

void TxiRDelim(TxiObject* handle, char character, std::uint8_t* status) {
    ScanToken token;
    std::uint8_t result = Expect(handle, &token, {SCAN_DELIMITER});
    if (result == TXI_OK && token.character != character) result = TXI_WRONG_TOKEN;
    SetStatus(status, result);
}

void TxiRIdent(TxiObject* handle, char* buffer, std::int32_t size, std::uint8_t* status) {
    ScanToken token;
    const std::uint8_t result = Expect(handle, &token, {SCAN_IDENTIFIER});
    if (result == TXI_OK) CopyOut(buffer, size, token.identifier);
    SetStatus(status, result);
}

void TxiRWild(TxiObject* handle, char* buffer, std::int32_t size, std::uint8_t* wild,
              std::uint8_t* status) {
    ScanToken token;
    const std::uint8_t result =
        Expect(handle, &token, {SCAN_IDENTIFIER, SCAN_WILD_IDENTIFIER}, {SCAN_WILDCARDS, 0});
    if (result == TXI_OK) {
        CopyOut(buffer, size, token.identifier);
        if (wild != nullptr) *wild = token.kind == SCAN_WILD_IDENTIFIER ? 1 : 0;
    }
    SetStatus(status, result);
}

void TxiRObject(TxiObject* handle, TxiObjectName* object, std::uint8_t* status) {
    ReadObject(handle, object, nullptr, nullptr, status);
}

void TxiRWildObj(TxiObject* handle, TxiWildObjectName* object, std::uint8_t* wild,
                 std::uint8_t* status) {
    std::uint8_t bankOrName = 0;
    std::uint8_t qualifier = 0;
    // ReadObject fills the flags only when it is given an object, so a local one is passed and the
    // caller's record may be null. The caller's outputs are written only on success.
    TxiObjectName parts{};
    std::uint8_t result = TXI_OK;
    ReadObject(handle, &parts, &bankOrName, &qualifier, &result);
    SetStatus(status, result);
    if (result != TXI_OK) return;
    if (object != nullptr) {
        object->parts = parts;
        object->bankOrNameWild = bankOrName;
        object->qualifierWild = qualifier;
    }
    if (wild != nullptr) *wild = (bankOrName || qualifier) ? 1 : 0;
}

void TxiRFile(TxiObject* handle, std::uint8_t pathKind, char* buffer, std::int32_t size,
              std::uint8_t* status) {
    ReadFile(handle, pathKind, buffer, size, nullptr, status);
}

void TxiRWildFile(TxiObject* handle, std::uint8_t pathKind, char* buffer, std::int32_t size,
                  std::uint8_t* wild, std::uint8_t* status) {
    std::uint8_t ignored = 0;
    ReadFile(handle, pathKind, buffer, size, wild != nullptr ? wild : &ignored, status);
}

void TxiRQuoted(TxiObject* handle, char* quote, char* buffer, std::int32_t size,
                std::uint8_t* status) {
    ScanToken token;
    std::uint8_t result = NextToken(handle, &token);
    if (result == TXI_OK) {
        // A TXI_OK result means the stack is not empty, since even a source that reported its end
        // is still on it.
        const TxiSource& s = Top(handle);
        std::string text;
        if (token.kind == SCAN_QUOTED_CLOSED) {
            // Start is the 1-based place of the opening quote and so also the index of the
            // character after it. For "ab" in quotes at the line's beginning, start is 1 and
            // position 4, giving 4 - 1 - 1 = 2 characters.
            text.assign(s.line + s.start, static_cast<std::size_t>(s.position - s.start - 1));
        } else if (token.kind == SCAN_QUOTED_OPEN && !s.lineEnd) {
            // Everything after the open quote up to the line's end is the first part: with start 3
            // and length 5, that is 2 characters. Collecting in a string lets the whole exceed one
            // line; only the final copy is limited by `size`.
            text.assign(s.line + s.start, static_cast<std::size_t>(s.length - s.start));
            result = ContinueQuoted(handle, text, token);
        } else {
            result = TXI_WRONG_TOKEN;
        }
        if (result == TXI_OK) {
            if (quote != nullptr) *quote = token.character;
            CopyOut(buffer, size, text.data(), text.size());
        }
    }
    SetStatus(status, result);
}

void TxiRCard(TxiObject* handle, std::int32_t* value, std::uint8_t* status) {
    ScanToken token;
    std::uint8_t result = Expect(handle, &token, {SCAN_INT16, SCAN_INT32});
    if (result == TXI_OK) {
        const std::int32_t v = token.kind == SCAN_INT16 ? token.int16 : token.int32;
        // 65535 is accepted and 65536 gives status 3, leaving *value unchanged. A leading "-" is a
        // delimiter token and fails in Expect.
        if (v > 65535)
            result = TXI_WRONG_TOKEN;
        else if (value != nullptr)
            *value = v;
    }
    SetStatus(status, result);
}

void TxiRInt(TxiObject* handle, std::int32_t* value, std::uint8_t* status) {
    // Reals are refused by the `false` below, so the value is a whole number when it is converted
    // back.
    double v = 0;
    const std::uint8_t result = ReadNumber(handle, false, &v);
    if (result == TXI_OK && value != nullptr) *value = static_cast<std::int32_t>(v);
    SetStatus(status, result);
}

void TxiRReal(TxiObject* handle, double* value, std::uint8_t* status) {
    double v = 0;
    const std::uint8_t result = ReadNumber(handle, true, &v);
    if (result == TXI_OK && value != nullptr) *value = v;
    SetStatus(status, result);
}

void TxiRPeriod(TxiObject* handle, ScanPeriod* period, std::uint8_t* status) {
    ScanToken token;
    // Like the date, time and stamp readers below, this accepts exactly one token kind and leaves
    // the caller's record unchanged on failure. A null record only checks and consumes the token.
    const std::uint8_t result = Expect(handle, &token, {SCAN_PERIOD});
    if (result == TXI_OK && period != nullptr) *period = token.period;
    SetStatus(status, result);
}

void TxiRDate(TxiObject* handle, ScanDate* date, std::uint8_t* status) {
    ScanToken token;
    const std::uint8_t result = Expect(handle, &token, {SCAN_DATE});
    if (result == TXI_OK && date != nullptr) *date = token.date;
    SetStatus(status, result);
}

void TxiRTime(TxiObject* handle, ScanTime* time, std::uint8_t* status) {
    ScanToken token;
    const std::uint8_t result = Expect(handle, &token, {SCAN_TIME});
    if (result == TXI_OK && time != nullptr) *time = token.time;
    SetStatus(status, result);
}

void TxiRStamp(TxiObject* handle, ScanStamp* stamp, std::uint8_t* status) {
    ScanToken token;
    const std::uint8_t result = Expect(handle, &token, {SCAN_STAMP});
    if (result == TXI_OK && stamp != nullptr) *stamp = token.stamp;
    SetStatus(status, result);
}

}  // extern "C"

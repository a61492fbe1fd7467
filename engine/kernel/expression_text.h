// Records the tokens the expression compiler reads, as typed: the source text of an
// expression kept with what a command stores (a series piece, a procedure argument).
#pragma once

#include <cstdint>
#include <string>

#include "kernel/scanner.h"
#include "kernel/texts.h"

namespace quorin {

// Taps the scanner for as long as it lives.
class ExpressionTextRecorder {
  public:
    ExpressionTextRecorder() {
        NextStringChunk(cursor_);
        text_ = cursor_.chunk;
        Terminate();
        if (tokenBuffer.kind != TokNone) Append();
        Scanner.token_tap = [this] { Append(); };
    }
    ~ExpressionTextRecorder() { Scanner.token_tap = nullptr; }
    ExpressionTextRecorder(const ExpressionTextRecorder&) = delete;
    ExpressionTextRecorder& operator=(const ExpressionTextRecorder&) = delete;

    // The text up to the token the compiler stopped at, which belongs to what follows.
    std::string Text() {
        Scanner.token_tap = nullptr;
        if (tokenBuffer.kind != TokNone && has_last_) {
            cursor_ = before_last_;
            Terminate();
        }
        std::string s = TextToString(text_);
        TrimInPlace(s);
        return s;
    }

  private:
    void Terminate() {
        PutTextChar(cursor_, 0);
        --cursor_.index;
    }
    void Append() {
        before_last_ = cursor_;
        has_last_ = true;
        AppendTokenText(cursor_, previous_);
        const std::uint8_t kind = tokenBuffer.kind;
        previous_ = kind == TokLParen ? std::uint8_t{TokNone} : kind;
    }

    text_type text_ = nullptr;
    text_cursor cursor_;
    text_cursor before_last_;
    bool has_last_ = false;
    std::uint8_t previous_ = TokNone;
};

}  // namespace quorin

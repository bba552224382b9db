// The tokens of dialog files: names, strings, numbers and the punctuation
// of definitions, with the line each starts on.  Comments (// to the end of
// the line, /* ... */) and white space are skipped.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace dcl {

enum class Token { End, Name, String, Number, Colon, Open, Close, Semicolon, Equals, At };

// A fault in the text being read, at a line (1-based) of it.
class SyntaxError : public std::runtime_error {
 public:
  SyntaxError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Reads the next token; throws SyntaxError for text that is no token.
  Token next();

  Token token() const { return token_; }
  // A name or number as written; a string's contents, escapes resolved.
  const std::string& text() const { return text_of_token_; }
  // The line the current token starts on.
  int line() const { return token_line_; }
  // The current token in words, for messages: "'{'", "name 'row'", ...
  std::string describe() const;

 private:
  void skip_blanks_and_comments();
  void read_string();
  void read_number();
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool at_end() const { return pos_ >= text_.size(); }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token token_ = Token::End;
  std::string text_of_token_;
  int token_line_ = 1;
};

}  // namespace dcl

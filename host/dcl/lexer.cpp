#include "host/dcl/lexer.h"

#include <cstdio>

namespace dcl {

namespace {

bool name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// A character of the text for a message: printable ones as themselves,
// others by their code.
std::string show_char(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7f) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02x", u);
  return buf;
}

// At most 40 characters of a token, for messages.
std::string clip(const std::string& s) { return s.size() <= 40 ? s : s.substr(0, 40) + "..."; }

}  // namespace

void Lexer::skip_blanks_and_comments() {
  for (;;) {
    char c = peek();
    if (at_end()) return;
    if (c == '\n') {
      ++line_;
      ++pos_;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '/' && peek(1) == '/') {
      while (!at_end() && peek() != '\n') ++pos_;
    } else if (c == '/' && peek(1) == '*') {
      int start = line_;
      pos_ += 2;
      for (;;) {
        if (at_end()) throw SyntaxError(start, "unterminated comment");
        if (peek() == '*' && peek(1) == '/') break;
        if (peek() == '\n') ++line_;
        ++pos_;
      }
      pos_ += 2;
    } else {
      return;
    }
  }
}

Token Lexer::next() {
  skip_blanks_and_comments();
  token_line_ = line_;
  text_of_token_.clear();
  if (at_end()) return token_ = Token::End;
  char c = peek();
  switch (c) {
    case ':': ++pos_; return token_ = Token::Colon;
    case '{': ++pos_; return token_ = Token::Open;
    case '}': ++pos_; return token_ = Token::Close;
    case ';': ++pos_; return token_ = Token::Semicolon;
    case '=': ++pos_; return token_ = Token::Equals;
    case '@': ++pos_; return token_ = Token::At;
    case '"': read_string(); return token_ = Token::String;
    default: break;
  }
  if (name_start(c)) {
    std::size_t start = pos_;
    while (name_char(peek())) ++pos_;
    text_of_token_.assign(text_.substr(start, pos_ - start));
    return token_ = Token::Name;
  }
  if (digit(c) || ((c == '-' || c == '+' || c == '.') && (digit(peek(1)) || (peek(1) == '.' && digit(peek(2)))))) {
    read_number();
    return token_ = Token::Number;
  }
  throw SyntaxError(line_, "unexpected " + show_char(c));
}

// A string runs to the next unescaped double quote on the same line.
// \" \\ \n and \t are the escapes; any other backslash is kept as written.
void Lexer::read_string() {
  ++pos_;
  for (;;) {
    if (at_end() || peek() == '\n') throw SyntaxError(token_line_, "unterminated string");
    char c = text_[pos_++];
    if (c == '"') return;
    if (c != '\\') {
      text_of_token_ += c;
      continue;
    }
    char e = peek();
    switch (e) {
      case '"': text_of_token_ += '"'; ++pos_; break;
      case '\\': text_of_token_ += '\\'; ++pos_; break;
      case 'n': text_of_token_ += '\n'; ++pos_; break;
      case 't': text_of_token_ += '\t'; ++pos_; break;
      default: text_of_token_ += '\\'; break;
    }
  }
}

// [sign] digits [. digits] [e [sign] digits], or [sign] . digits ...
void Lexer::read_number() {
  std::size_t start = pos_;
  if (peek() == '-' || peek() == '+') ++pos_;
  while (digit(peek())) ++pos_;
  if (peek() == '.') {
    ++pos_;
    while (digit(peek())) ++pos_;
  }
  if ((peek() == 'e' || peek() == 'E') &&
      (digit(peek(1)) || ((peek(1) == '-' || peek(1) == '+') && digit(peek(2))))) {
    pos_ += 2;
    while (digit(peek())) ++pos_;
  }
  if (name_char(peek()))
    throw SyntaxError(line_, "bad number '" + clip(std::string(text_.substr(start, pos_ - start + 1))) + "'");
  text_of_token_.assign(text_.substr(start, pos_ - start));
}

std::string Lexer::describe() const {
  switch (token_) {
    case Token::End: return "end of file";
    case Token::Name: return "name '" + clip(text_of_token_) + "'";
    case Token::String: return "string \"" + clip(text_of_token_) + "\"";
    case Token::Number: return "number " + clip(text_of_token_);
    case Token::Colon: return "':'";
    case Token::Open: return "'{'";
    case Token::Close: return "'}'";
    case Token::Semicolon: return "';'";
    case Token::Equals: return "'='";
    case Token::At: return "'@'";
  }
  return "?";
}

}  // namespace dcl

#include "host/picture/text.h"

#include <cctype>
#include <cstring>

namespace picture {
namespace {

void put_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string plain_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "%%") != 0 || i + 2 >= text.size()) {
      out += text[i];
      continue;
    }
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 2])));
    i += 2;
    if (c == 'd') put_utf8(out, 0xB0);
    else if (c == 'p') put_utf8(out, 0xB1);
    else if (c == 'c') put_utf8(out, 0x2300);
    else if (c == '%') out += '%';
    else if (c == 'o' || c == 'u') {
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      unsigned code = 0;
      std::size_t end = i;
      while (end < text.size() && end < i + 3 && std::isdigit(static_cast<unsigned char>(text[end])))
        code = code * 10 + static_cast<unsigned>(text[end++] - '0');
      put_utf8(out, code);
      i = end - 1;
    } else {
      out += "%%";
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> mtext_lines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\' || i + 1 >= text.size()) {
      lines.back() += c;
      continue;
    }
    char code = text[++i];
    if (code == 'P' || code == 'n') {
      lines.emplace_back();
    } else if (code == '~') {
      lines.back() += ' ';
    } else if (code == '\\' || code == '{' || code == '}') {
      lines.back() += code;
    } else if (code == 'S') {
      std::size_t end = text.find(';', i);
      std::string_view stack = text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
      for (char s : stack) lines.back() += s == '^' || s == '#' ? '/' : s;
      i = end == std::string_view::npos ? text.size() : end;
    } else if (std::strchr("ACfFHQTWp", code)) {
      std::size_t end = text.find(';', i);
      i = end == std::string_view::npos ? text.size() : end;
    } else if (!std::strchr("LlOoKk", code)) {
      lines.back() += '\\';
      lines.back() += code;
    }
  }
  return lines;
}

}  // namespace picture

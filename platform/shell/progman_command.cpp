// The command-language parser of the Program Manager stand-in.
//
//   block    := blank* ( '[' blank* name blank* params? blank* ']' blank* )+
//   params   := '(' blank* ( param ( ',' param )* )? ')'
//   param    := blank* ( '"' text-without-quote '"' | plain ) blank*
//   plain    := characters other than , ( ) [ ] " and control characters
//
// Blanks are space, tab, CR and LF; they separate tokens but are never part
// of a plain parameter's ends.

#include "shell/progman_command.h"

namespace win16::shell {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsStructural(char c) {
  return c == ',' || c == '(' || c == ')' || c == '[' || c == ']' || c == '"';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool ParseBlock(std::vector<DdeCommand>* out) {
    SkipBlanks();
    if (AtEnd()) return false;  // an empty block is no command
    while (!AtEnd()) {
      if (out->size() == kMaxCommandsPerBlock) return false;
      DdeCommand command;
      if (!ParseCommand(&command)) return false;
      out->push_back(std::move(command));
      SkipBlanks();
    }
    return true;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) ++pos_;
  }

  bool Expect(char c) {
    if (AtEnd() || Peek() != c) return false;
    ++pos_;
    return true;
  }

  bool ParseCommand(DdeCommand* command) {
    if (!Expect('[')) return false;
    SkipBlanks();
    size_t start = pos_;
    while (!AtEnd() && IsNameChar(Peek())) ++pos_;
    if (pos_ == start) return false;
    command->name.assign(text_.substr(start, pos_ - start));
    SkipBlanks();
    if (!AtEnd() && Peek() == '(') {
      ++pos_;
      if (!ParseParams(&command->params)) return false;
      SkipBlanks();
    }
    return Expect(']');
  }

  // After '(' up to and including ')'.
  bool ParseParams(std::vector<std::string>* params) {
    SkipBlanks();
    if (Expect(')')) return true;
    for (;;) {
      if (params->size() == kMaxParams) return false;
      std::string param;
      if (!ParseParam(&param)) return false;
      params->push_back(std::move(param));
      SkipBlanks();
      if (Expect(')')) return true;
      if (!Expect(',')) return false;
    }
  }

  bool ParseParam(std::string* param) {
    SkipBlanks();
    if (AtEnd()) return false;
    if (Peek() == '"') {
      ++pos_;
      size_t start = pos_;
      while (!AtEnd() && Peek() != '"') {
        if (IsControl(Peek())) return false;
        ++pos_;
      }
      if (AtEnd()) return false;  // no closing quote
      param->assign(text_.substr(start, pos_ - start));
      ++pos_;
      return true;
    }
    size_t start = pos_;
    while (!AtEnd() && !IsStructural(Peek()) && !IsControl(Peek())) ++pos_;
    size_t end = pos_;
    while (end > start && text_[end - 1] == ' ') --end;
    param->assign(text_.substr(start, end - start));
    // What follows must be the end of the parameter: a '(' '[' ']' '"' or a
    // control character inside a plain parameter is a fault.
    SkipBlanks();
    return !AtEnd() && (Peek() == ',' || Peek() == ')');
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

bool ParseDdeCommands(std::string_view text, std::vector<DdeCommand>* out) {
  out->clear();
  Parser parser(text);
  if (!parser.ParseBlock(out)) {
    out->clear();
    return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace win16::shell

// Calls into Tcl with every word as a separate object, so that user text (paths, drop data,
// field text) is only ever data and never script.
#pragma once

#include <tcl.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gyrexrollgui {

class tclerror : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One word of a Tcl command: text (UTF-8) or an existing object.
class tclword {
 public:
  tclword(std::string_view text);
  tclword(const char* text) : tclword(std::string_view(text)) {}
  tclword(const std::string& text) : tclword(std::string_view(text)) {}
  tclword(Tcl_Obj* obj);
  tclword(long long value);
  tclword(int value) : tclword(static_cast<long long>(value)) {}
  tclword(const tclword& other);
  tclword& operator=(const tclword&) = delete;
  ~tclword();
  Tcl_Obj* obj() const { return obj_; }

 private:
  Tcl_Obj* obj_;
};

// Runs the command made of `words` (Tcl_EvalObjv) and returns its result as text; throws
// tclerror with Tcl's message when the command fails.
std::string tclcall(Tcl_Interp* interp, std::initializer_list<tclword> words);
// The same, returning the result object (with a reference held by the caller).
Tcl_Obj* tclcallobj(Tcl_Interp* interp, std::initializer_list<tclword> words);

// Text of an object as UTF-8 bytes (characters above U+FFFF come out as 4-byte sequences).
std::string tclutf8(Tcl_Obj* obj);

// Registers a C++ handler as Tcl command `name`. The handler gets the command's arguments
// (after the name). An exception or Tcl error inside it is written to stderr and the command
// returns TCL_OK, so the binding chain goes on (the key still reaches the entry) and no
// dialog is shown.
using tclhandler = std::function<void(int objc, Tcl_Obj* const objv[])>;
void registercommand(Tcl_Interp* interp, const std::string& name, tclhandler handler);
// The same for a handler whose text becomes the command's result (an answer to tkdnd, for
// one); after an exception or Tcl error the result is empty.
using tclresulthandler = std::function<std::string(int objc, Tcl_Obj* const objv[])>;
void registerresultcommand(Tcl_Interp* interp, const std::string& name,
                           tclresulthandler handler);

// The text of an entry field, and `settext`: replace its whole text.
std::string entrytext(Tcl_Interp* interp, const std::string& entry);
void settext(Tcl_Interp* interp, const std::string& entry, std::string_view text);

}  // namespace gyrexrollgui

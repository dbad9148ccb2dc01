/*
 * Carries calls both ways between C++ and Tcl. Outgoing words become reference-counted objects
 * that tclcallobj evaluates, and tclcall turns the result into text and drops its reference.
 * Incoming commands all pass through runresulthandler, which keeps C++ exceptions from crossing
 * Tcl's C frames.
 */
#include "tclcall.h"

#include <iostream>
#include <memory>
#include <vector>

namespace gyrexrollgui {

// Text comes in as standard UTF-8; Tcl's own form writes NUL and characters above U+FFFF
// differently, so it goes through Tcl's utf-8 encoding.
tclword::tclword(std::string_view text) {
  Tcl_DString ds;
  Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
  Tcl_ExternalToUtfDString(utf8, text.data(), static_cast<int>(text.size()), &ds);
  obj_ = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
  Tcl_DStringFree(&ds);
  Tcl_FreeEncoding(utf8);
  // A new object starts with no references; this one makes the word an owner, matched by the
  // destructor.
  Tcl_IncrRefCount(obj_);
}

// An object fresh from Tcl_NewListObj is therefore freed with its last word, unless Tcl kept a
// reference.
tclword::tclword(Tcl_Obj* obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }

tclword::tclword(long long value) : obj_(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value))) {
  Tcl_IncrRefCount(obj_);
}

tclword::tclword(const tclword& other) : obj_(other.obj_) { Tcl_IncrRefCount(obj_); }

tclword::~tclword() { Tcl_DecrRefCount(obj_); }

Tcl_Obj* tclcallobj(Tcl_Interp* interp, std::initializer_list<tclword> words) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const tclword& w : words) objv.push_back(w.obj());
  // The pointers are borrowed from `words`, which outlives the call. Global evaluation makes
  // variable names resolve at global level, even when a handler runs inside a Tcl procedure.
  if (Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) != TCL_OK) {
    throw tclerror(Tcl_GetStringResult(interp));
  }
  Tcl_Obj* result = Tcl_GetObjResult(interp);
  // Without this reference the next command could free the result; the caller must release it.
  Tcl_IncrRefCount(result);
  return result;
}

std::string tclutf8(Tcl_Obj* obj) {
  int length = 0;
  const char* text = Tcl_GetStringFromObj(obj, &length);
  Tcl_DString ds;
  Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
  Tcl_UtfToExternalDString(utf8, text, length, &ds);
  std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  Tcl_FreeEncoding(utf8);
  return out;
}

std::string tclcall(Tcl_Interp* interp, std::initializer_list<tclword> words) {
  Tcl_Obj* result = tclcallobj(interp, words);
  std::string text = tclutf8(result);
  Tcl_DecrRefCount(result);
  return text;
}

namespace {

// Runs the handler; an exception is written to stderr under the command's name, and the
// result is then empty. The command itself always succeeds, so the event goes on.
int runresulthandler(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  const auto* handler = static_cast<const tclresulthandler*>(data);
  std::string result;
  try {
    // The command name is skipped, so a command called with one argument gives the handler objc 1.
    result = (*handler)(objc - 1, objv + 1);
  } catch (const std::exception& e) {
    std::cerr << Tcl_GetString(objv[0]) << ": " << e.what() << '\n';
  } catch (...) {
    std::cerr << Tcl_GetString(objv[0]) << ": unknown error\n";
  }
  // The temporary word lives until the statement ends, when the interpreter already holds its own
  // reference.
  Tcl_SetObjResult(interp, tclword(result).obj());
  return TCL_OK;
}

// Tcl calls this when the command is deleted or replaced, or its interpreter goes.
void deletehandler(ClientData data) { delete static_cast<tclresulthandler*>(data); }

}  // namespace

void registercommand(Tcl_Interp* interp, const std::string& name, tclhandler handler) {
  registerresultcommand(interp, name,
                        [handler = std::move(handler)](int objc, Tcl_Obj* const objv[]) {
                          handler(objc, objv);
                          return std::string();
                        });
}

void registerresultcommand(Tcl_Interp* interp, const std::string& name,
                           tclresulthandler handler) {
  // The handler must outlive this call, so it moves to the heap and Tcl's delete callback frees
  // it.
  auto* owned = new tclresulthandler(std::move(handler));
  Tcl_CreateObjCommand(interp, name.c_str(), runresulthandler, owned, deletehandler);
}

std::string entrytext(Tcl_Interp* interp, const std::string& entry) {
  return tclcall(interp, {entry, "get"});
}

void settext(Tcl_Interp* interp, const std::string& entry, std::string_view text) {
  // Clearing comes first: inserting 45 at index 0 of a field holding 8 would give 458.
  tclcall(interp, {entry, "delete", 0, "end"});
  tclcall(interp, {entry, "insert", 0, text});
}

}  // namespace gyrexrollgui

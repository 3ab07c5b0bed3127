// Dialog templates and icons registered as module resources.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/gdi_internal.h"
#include "user/user_internal.h"
#include "win16/kernel.h"
#include "win16/resource.h"

namespace user {
namespace {

// One registration, owned either by an instance handle or by a module name; the public Register
// functions set exactly one of the two.
template <class T>
struct Entry {
  HINSTANCE module;          /* 0 when registered by module name */
  std::string module_name;   /* "" when registered by instance */
  // Only the pointer is stored, so the registered resource must stay alive for as long as it is
  // registered.
  const T* res;
};

std::vector<Entry<DIALOGRES>>& Dialogs() {
  // The list is allocated once and never deleted, so it is not destroyed at exit while other code
  // might still look things up.
  static auto* v = new std::vector<Entry<DIALOGRES>>();
  return *v;
}

std::vector<Entry<ICONRES>>& Icons() {
  static auto* v = new std::vector<Entry<ICONRES>>();
  return *v;
}

/* Whether `module` is the module called `name`. */
bool ModuleIs(HINSTANCE module, const std::string& name) {
  if (name.empty()) return false;
  // The quick case is a loaded module with that name; `&& module` stops a zero handle from
  // matching when GetModuleHandle finds nothing and returns 0.
  if (GetModuleHandle(name.c_str()) == module && module) return true;
  char path[260];
  if (GetModuleFileName(module, path, sizeof path) <= 0) return false;
  const char* base = path;
  // Otherwise the module's file base name is taken: the text after the last '\\', '/' or ':', cut
  // at the first dot. For example, "C:\\APPS\\CALC.EXE" becomes "CALC".
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  std::string b(base);
  size_t dot = b.find('.');
  if (dot != std::string::npos) b.resize(dot);
  return NameEquals(b.c_str(), name.c_str());
}

bool NameMatches(const char* res_name, LPCSTR name) {
  if (!res_name || !name) return false;
  if (IS_INTRESOURCE(name)) {
    char buf[8];
    // An integer id is compared in "#n" form, so id 5 matches a resource named "#5"; the 8 bytes
    // hold "#65535" and its terminator.
    snprintf(buf, sizeof buf, "#%u", (unsigned)(uintptr_t)name);
    return NameEquals(res_name, buf);
  }
  return NameEquals(res_name, name);
}

template <class T>
bool Add(std::vector<Entry<T>>& v, HINSTANCE module, const char* module_name, const T* res) {
  // Refuses a missing resource or name, and an entry with neither an instance nor a non-empty
  // module name.
  if (!res || !res->name || (!module && (!module_name || !*module_name))) return false;
  std::string mn = module_name ? module_name : "";
  // The same owner with the same name replaces the stored pointer in place, so each owner keeps
  // one entry per name and the newest registration wins.
  for (auto& e : v)
    if (e.module == module && NameEquals(e.module_name.c_str(), mn.c_str()) &&
        NameEquals(e.res->name, res->name)) {
      e.res = res;
      return true;
    }
  v.push_back(Entry<T>{module, mn, res});
  return true;
}

template <class T>
const T* Find(std::vector<Entry<T>>& v, HINSTANCE module, LPCSTR name) {
  /* The instance's own registrations first, then by module name. */
  for (auto& e : v)
    if (e.module && e.module == module && NameMatches(e.res->name, name)) return e.res;
  // Entries registered by module name are tried only after no instance entry matched, and each one
  // costs a ModuleIs check.
  for (auto& e : v)
    if (!e.module && NameMatches(e.res->name, name) && ModuleIs(module, e.module_name))
      return e.res;
  return nullptr;
}

}  // namespace

void ResourcesDropInstances() {
  auto& d = Dialogs();
  // Instance registrations are removed; registrations by module name stay.
  std::erase_if(d, [](const Entry<DIALOGRES>& e) { return e.module != 0; });
  auto& i = Icons();
  std::erase_if(i, [](const Entry<ICONRES>& e) { return e.module != 0; });
}

}  // namespace user

using namespace user;

BOOL RegisterDialogTemplate(HINSTANCE module, const DIALOGRES* dialog) {
  return module && Add(Dialogs(), module, nullptr, dialog);
}

BOOL RegisterModuleDialog(const char* moduleName, const DIALOGRES* dialog) {
  return Add(Dialogs(), 0, moduleName, dialog);
}

BOOL RegisterIconResource(HINSTANCE module, const ICONRES* icon) {
  return module && Add(Icons(), module, nullptr, icon);
}

BOOL RegisterModuleIcon(const char* moduleName, const ICONRES* icon) {
  return Add(Icons(), 0, moduleName, icon);
}

const DIALOGRES* FindDialogTemplate(HINSTANCE module, LPCSTR name) {
  return Find(Dialogs(), module, name);
}

const ICONRES* FindIconResource(HINSTANCE module, LPCSTR name) {
  return Find(Icons(), module, name);
}

// A stock icon (module 0, IDI_x) is its own handle; a module's icon gets
// the handle GDI draws it by.
HICON LoadIcon(HINSTANCE hInstance, LPCSTR name) {
  if (name == nullptr) return 0;
  // With instance 0, only an integer id of a stock icon is accepted, and the id itself is the
  // handle; a string name gives 0.
  if (hInstance == 0) {
    if (!IS_INTRESOURCE(name)) return 0;
    WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    return gdi::IsStockIcon(id) ? id : 0;
  }
  // An unknown name passes nullptr from FindIconResource to ModuleIconHandle.
  return gdi::ModuleIconHandle(FindIconResource(hInstance, name));
}

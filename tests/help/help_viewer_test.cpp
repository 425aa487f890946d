// QPLX.CHM opened by HTML Help the way a Windows program reaches it: the library registered for
// the HTML Help control (else hhctrl.ocx), export 14, display topic. Under Wine that is Wine's own
// hhctrl.ocx and its CHM reader, a second implementation beside the compiler's: the window must
// open with the title of the help file's window definition, its contents tree must hold every
// entry of docs/help/toc.hhc in order, and its index list every keyword of index.hhk.
// (Wine runs without its HTML engine here, so the pages themselves are not rendered.)
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
constexpr UINT kDisplayTopic = 0;  // HH_DISPLAY_TOPIC

std::string BinDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of("\\/"));
}

std::string ReadText(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    fclose(f);
  }
  return text;
}

// The Name values of a sitemap file (contents or index), in order.
std::vector<std::string> SitemapNames(const std::string& file) {
  std::string text = ReadText(std::string(HV_HELP_SOURCE_DIR) + "/" + file);
  std::vector<std::string> names;
  const std::string open = "<param name=\"Name\" value=\"";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    names.push_back(text.substr(at, text.find('"', at) - at));
  }
  return names;
}

HtmlHelpFn LoadHtmlHelp() {
  char path[MAX_PATH] = "";
  LONG size = sizeof path;
  char expanded[MAX_PATH] = "hhctrl.ocx";
  if (RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32",
                     path, &size) == ERROR_SUCCESS &&
      path[0])
    ExpandEnvironmentStringsA(path, expanded, sizeof expanded);
  HMODULE module = LoadLibraryA(expanded);
  if (!module) module = LoadLibraryA("hhctrl.ocx");
  if (!module) return nullptr;
  return reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(14))));
}

struct Children {
  std::vector<HWND> trees, lists;
};

BOOL CALLBACK Collect(HWND window, LPARAM data) {
  auto* c = reinterpret_cast<Children*>(data);
  char cls[64] = "";
  GetClassNameA(window, cls, sizeof cls);
  if (!lstrcmpiA(cls, WC_TREEVIEWA)) c->trees.push_back(window);
  if (!lstrcmpiA(cls, WC_LISTVIEWA)) c->lists.push_back(window);
  return TRUE;
}

// Every item of a tree view, depth first.
void TreeTexts(HWND tree, HTREEITEM item, std::vector<std::string>* out) {
  for (; item; item = TreeView_GetNextSibling(tree, item)) {
    char text[256] = "";
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    out->push_back(text);
    TreeTexts(tree, TreeView_GetChild(tree, item), out);
  }
}

std::vector<std::string> ListTexts(HWND list) {
  std::vector<std::string> out;
  int n = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = "";
    LVITEMA item{};
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
    out.push_back(text);
  }
  return out;
}

TEST(HelpViewer, OpensTheHelpFileWithItsWindowContentsAndIndex) {
  std::vector<std::string> toc = SitemapNames("toc.hhc"), index = SitemapNames("index.hhk");
  ASSERT_GT(toc.size(), 1u) << "docs/help/toc.hhc not read from " << HV_HELP_SOURCE_DIR;
  ASSERT_GT(index.size(), 1u);

  HtmlHelpFn htmlHelp = LoadHtmlHelp();
  ASSERT_NE(htmlHelp, nullptr) << "HTML Help cannot be loaded";
  std::string chm = BinDir() + "\\QPLX.CHM";
  HWND viewer = htmlHelp(GetDesktopWindow(), chm.c_str(), kDisplayTopic, 0);
  ASSERT_NE(viewer, nullptr) << "HTML Help did not open " << chm;

  char title[256] = "";
  GetWindowTextA(viewer, title, sizeof title);
  EXPECT_STREQ(title, "HALDEN VIRKOSA Q72 PCL TWAIN Help");

  Children children;
  EnumChildWindows(viewer, Collect, reinterpret_cast<LPARAM>(&children));
  ASSERT_EQ(children.trees.size(), 1u) << "one contents tree";
  std::vector<std::string> shown;
  TreeTexts(children.trees[0], TreeView_GetRoot(children.trees[0]), &shown);
  EXPECT_EQ(shown, toc);

  // The index pane is the list that holds entries (the search pane's list starts empty).
  std::vector<std::string> keywords;
  for (HWND list : children.lists)
    if (SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0) keywords = ListTexts(list);
  std::sort(keywords.begin(), keywords.end());
  std::sort(index.begin(), index.end());
  EXPECT_EQ(keywords, index);

  DestroyWindow(viewer);
}

}  // namespace

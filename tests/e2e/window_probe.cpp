// Shows one top-level window and says whether it could: for wine_run_display.sh, which checks
// that every program tools/wine-run starts gets a working desktop, whatever display the
// prefix's earlier programs had.
#include <windows.h>

#include <cstdio>

int main() {
  HWND w = CreateWindowExA(0, "STATIC", "window probe", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  if (!w) {
    printf("no window (error %lu)\n", GetLastError());
    return 1;
  }
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  DestroyWindow(w);
  printf("window shown\n");
  return 0;
}

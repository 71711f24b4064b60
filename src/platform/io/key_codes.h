// The run time's key codes: what LASTKEY, INKEY and the type-ahead buffer hold and what SET KEY
// binds, as the key table (key_table.h) makes them from BIOS key words. Every procedure,
// screen and test names a key by these and by no number of its own; the BIOS key words and
// scan codes beneath them are the PC's vocabulary (pc/), not this one.
#pragma once

namespace tessaro::platform::key {

// Cursor and editing keys; the control characters that share a code read as the same key.
constexpr int kHome = 1, kCtrlRight = 2, kPgDn = 3, kRight = 4, kUp = 5, kEnd = 6, kDel = 7,
              kBkSp = 8, kTab = 9, kCtrlEnter = 10, kEnter = 13, kPgUp = 18, kLeft = 19,
              kIns = 22, kCtrlEnd = 23, kDown = 24, kCtrlLeft = 26, kEsc = 27, kCtrlHome = 29,
              kCtrlPgDn = 30, kCtrlPgUp = 31, kSpace = 32, kCtrlBkSp = 127;

// Ctrl with a letter: the letter's control character (Ctrl-A 1 to Ctrl-Z 26).
constexpr int kCtrlA = 1, kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6, kCtrlG = 7,
              kCtrlH = 8, kCtrlI = 9, kCtrlJ = 10, kCtrlK = 11, kCtrlL = 12, kCtrlM = 13,
              kCtrlN = 14, kCtrlO = 15, kCtrlP = 16, kCtrlQ = 17, kCtrlR = 18, kCtrlS = 19,
              kCtrlT = 20, kCtrlU = 21, kCtrlV = 22, kCtrlW = 23, kCtrlX = 24, kCtrlY = 25,
              kCtrlZ = 26;

// Function keys: F1 is 28, F2 to F10 are -1 to -9, F11 and F12 -40 and -41.
constexpr int kF1 = 28, kF2 = -1, kF3 = -2, kF4 = -3, kF5 = -4, kF6 = -5, kF7 = -6, kF8 = -7,
              kF9 = -8, kF10 = -9, kF11 = -40, kF12 = -41;
// Shift, Ctrl and Alt with F1 to F10 (n from 1 to 10), and with F11 and F12.
constexpr int shift_f(int n) { return -(n + 9); }
constexpr int ctrl_f(int n) { return -(n + 19); }
constexpr int alt_f(int n) { return -(n + 29); }
constexpr int kShiftF11 = -42, kShiftF12 = -43, kCtrlF11 = -44, kCtrlF12 = -45, kAltF11 = -46,
              kAltF12 = -47;

// Alt with a letter: 256 + the letter key's scan code, which the table leaves as it is.
constexpr int kAltQ = 272, kAltW = 273, kAltE = 274, kAltR = 275, kAltT = 276, kAltY = 277,
              kAltU = 278, kAltI = 279, kAltO = 280, kAltP = 281, kAltA = 286, kAltS = 287,
              kAltD = 288, kAltF = 289, kAltG = 290, kAltH = 291, kAltJ = 292, kAltK = 293,
              kAltL = 294, kAltZ = 300, kAltX = 301, kAltC = 302, kAltV = 303, kAltB = 304,
              kAltN = 305, kAltM = 306;
constexpr int kShiftTab = 271;

// Shift with a cursor key gives the keypad digit under it, as on a PC (the list windows widen
// and heighten with these).
constexpr int kShiftRight = '6', kShiftLeft = '4', kShiftUp = '8', kShiftDown = '2';

}  // namespace tessaro::platform::key

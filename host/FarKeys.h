// FarKeys.h: key codes the host hands to plugins (ProcessKey, DN_KEY).
//
// A key code is a base code plus modifier bits. Printable characters are their Unicode code
// point; special keys are EXTENDED_KEY_BASE plus a virtual-key number, above the last code
// point, so that no typed character reads as a special key.
#pragma once

#define KEY_CTRL 0x01000000
#define KEY_ALT 0x02000000
#define KEY_SHIFT 0x04000000
#define KEY_MODIFIER_MASK 0x07000000
#define KEY_BASE_MASK 0x00FFFFFF

#define KEY_BS 8
#define KEY_TAB 9
#define KEY_ENTER 13
#define KEY_ESC 27
#define KEY_SPACE 32

#define EXTENDED_KEY_BASE 0x00200000
#define KEY_PGUP (EXTENDED_KEY_BASE + 0x21)
#define KEY_PGDN (EXTENDED_KEY_BASE + 0x22)
#define KEY_END (EXTENDED_KEY_BASE + 0x23)
#define KEY_HOME (EXTENDED_KEY_BASE + 0x24)
#define KEY_LEFT (EXTENDED_KEY_BASE + 0x25)
#define KEY_UP (EXTENDED_KEY_BASE + 0x26)
#define KEY_RIGHT (EXTENDED_KEY_BASE + 0x27)
#define KEY_DOWN (EXTENDED_KEY_BASE + 0x28)
#define KEY_INS (EXTENDED_KEY_BASE + 0x2D)
#define KEY_DEL (EXTENDED_KEY_BASE + 0x2E)
#define KEY_MULTIPLY (EXTENDED_KEY_BASE + 0x6A)
// The keypad's '+' and '-' as plugins receive them. Their numbers are fixed, and are also the
// code points of 'ū' and 'ŭ': a host reads the keypad as KEY_NUMPAD_ADD and KEY_NUMPAD_SUBTRACT
// and hands these two only to plugins.
#define KEY_ADD 363
#define KEY_SUBTRACT 365
#define KEY_DIVIDE (EXTENDED_KEY_BASE + 0x6F)
#define KEY_F1 (EXTENDED_KEY_BASE + 0x70)
#define KEY_F2 (KEY_F1 + 1)
#define KEY_F3 (KEY_F1 + 2)
#define KEY_F4 (KEY_F1 + 3)
#define KEY_F5 (KEY_F1 + 4)
#define KEY_F6 (KEY_F1 + 5)
#define KEY_F7 (KEY_F1 + 6)
#define KEY_F8 (KEY_F1 + 7)
#define KEY_F9 (KEY_F1 + 8)
#define KEY_F10 (KEY_F1 + 9)
#define KEY_F11 (KEY_F1 + 10)
#define KEY_F12 (KEY_F1 + 11)

// Pseudo keys of the host
#define KEY_NONE 0x00FFF000
#define KEY_IDLE 0x00FFF001
#define KEY_MSWHEEL_UP 0x00FFF002
#define KEY_MSWHEEL_DOWN 0x00FFF003
#define KEY_NUMPAD_ADD (EXTENDED_KEY_BASE + 0x6B)
#define KEY_NUMPAD_SUBTRACT (EXTENDED_KEY_BASE + 0x6D)

#ifdef __cplusplus
static_assert(KEY_ENTER == 13 && KEY_ADD == 363 && KEY_SUBTRACT == 365, "fixed key codes");
#endif

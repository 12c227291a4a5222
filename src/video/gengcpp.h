// Video output: VBE and VGA mode setup, presentation of the back buffer, palettes.
#pragma once
#include <cstdint>

#include "media/bgr.h"
#include "platform/dpmi.h"

#pragma pack(push, 1)
// Attribute word of a VBE mode; only support, color, graphic and linear are consulted.
struct VBEmodeattr {
  uint16_t support : 1;
  uint16_t reserved1 : 1;
  uint16_t tty : 1;
  uint16_t color : 1;
  uint16_t graphic : 1;
  uint16_t notvga : 1;
  uint16_t nowindow : 1;
  uint16_t linear : 1;
  uint16_t reserved2 : 8;
};

// The controller information block of the VBE 2.0 BIOS (512 bytes).
struct VESA_INFO {
  char VESASignature[4];   // "VESA" after a successful query
  uint16_t version;
  uint32_t oemname;
  uint32_t capabilities;
  uint32_t modeptr;        // real-mode far pointer: segment high, offset low; list ends with 0xFFFF
  uint16_t totalmemory;    // 64 KB blocks
  uint16_t oemsoftrev;
  uint32_t vendorname;
  uint32_t productname;
  uint32_t productrev;
  uint8_t reserved[222];
  uint8_t oemdata[256];
};

// The mode information block of the VBE 2.0 BIOS (255 bytes are kept).
struct MODE_INFO {
  VBEmodeattr attribute;
  uint8_t winAattr;
  uint8_t winBattr;
  uint16_t granu;          // window granularity in KB
  uint16_t winsize;
  uint16_t winAseg;
  uint16_t winBseg;
  uint32_t winfunc;
  uint16_t bytesperline;
  uint16_t width;
  uint16_t height;
  uint8_t charw;
  uint8_t charh;
  uint8_t planes;
  uint8_t bpp;
  uint8_t banks;
  uint8_t memorymodel;
  uint8_t banksize;
  uint8_t pages;
  uint8_t reserved1;
  uint8_t masks[9];
  uint32_t address;        // physical address of the linear frame buffer
  uint32_t offscreen;
  uint16_t offscreensize;
  uint8_t reserved2[205];
};
#pragma pack(pop)
static_assert(sizeof(VESA_INFO) == 512, "VbeInfoBlock is 512 bytes");
static_assert(sizeof(MODE_INFO) == 255, "ModeInfoBlock is kept as 255 bytes");

// Video state of the mode in force; all zero until a mode is set.
extern VESA_INFO vesa_info;   // controller information of the last successful query
extern MODE_INFO mode_info;   // mode information of the mode examined last
extern MODE_INFO VBEmodenow;  // copy of mode_info taken when a mode is set
extern unsigned char __vbe_VESA_ver;  // 0 none, 1 only the plain query answered, 2 VBE 2.0
extern unsigned short __vbe_Xres, __vbe_Yres, __vbe_BPP;
extern unsigned short __vbe_gran;     // KB
extern unsigned short __vbe_bank;     // window position last selected; 0 after a mode set
extern unsigned char __vbe_VESA_lin;  // nonzero when presenting through the linear frame buffer
extern __dpmi_meminfo vesa_mapping;
extern unsigned char* __vbe_video;    // the mapped linear frame buffer, null when not mapped

// Conversion buffers, allocated by initall according to outmode (null when unused).
extern _BGRA* vbuffer32;            // outmode 1: 640 x 480
extern unsigned short* vbuffer16;   // outmode 3: 640 x 480, 5-6-5
extern unsigned char* vbuffer8;     // outmode 4, 5: 640 x 480; outmode 6: 320 x 200
extern _BGR* bbuffer2;              // outmode 4: the frame that receives the diffused error

// Ordered dither matrices, indexed [y & 1][x & 1] and [y & 3][x & 3].
extern const unsigned char DITHE22[2][2];
extern const unsigned char DITHE44[4][4];

// Palettes: the 8-bit colours of the palette loaded last and the nearest-colour table
// (131072 entries indexed (R6 << 11) | (G6 << 5) | B5), null before the first load.
extern _BGRA palette8[256];
extern unsigned char* nearesttab;
constexpr unsigned NEARESTTAB_SIZE = 64 * 64 * 32;

// Presentation.
// Presents bbuffer in the configured output mode; m nonzero waits for a retrace first.
void showbuffer(int m);
// The conversion buffers are new or gone: nothing presentation kept from them holds.
void forgetpresented();
// Copies one frame of the mode in force to display memory (linear or bank by bank).
void BLITit(void* memory_buffer);
// Returns when a vertical retrace has just begun.
void waitretrace();
// Selects window position `bank` unless it is already selected.
void SetBankBIOS(short bank);
unsigned char VALIDBYTEi(short x);
// Copies b, g, r of l pixels; the fourth byte of each b2 pixel is left unchanged.
void convert24to32(_BGR* b1, _BGRA* b2, unsigned long l);
// The same, and d2 (4 l bytes) receives exactly the bytes b2 holds afterwards.
void convert24to32dual(const _BGR* b1, _BGRA* b2, unsigned char* d2, unsigned long l);

// The conversions of the palettised and 16-bit modes, from a 640 x 480 frame. They read only
// their arguments (and the tables passed), so tests and benchmarks can drive them directly.
// outmode 3: 2 x 2 ordered dither to 5-6-5.
void convert24to16(const _BGR* src, unsigned short* dst);
// outmode 4: error diffusion; `work` (640 x 480) receives a copy of src and the spread error.
void convertdiffuse(const _BGR* src, _BGR* work, unsigned char* dst, const unsigned char* tab,
                    const _BGRA* pal);
// The same indices in dst, with `work` only as room to work in: what it holds afterwards is
// not the diffused frame.
void convertdiffuse_indices(const _BGR* src, _BGR* work, unsigned char* dst, const unsigned char* tab,
                            const _BGRA* pal);
// outmode 5: 4 x 4 ordered dither through the nearest-colour table.
void convertdither(const _BGR* src, unsigned char* dst, const unsigned char* tab);
// outmode 6: filtered reduction to 320 x 200 through the nearest-colour table.
void convertreduce(const _BGR* src, unsigned char* dst, const unsigned char* tab);

// Mode setup and teardown.
void VESAinit();
// 0 on success, nonzero when the BIOS reported failure; mode_info holds the answer either way.
int get_mode_info(short mode);
// First listed mode of w x h at b bits per pixel (with a linear frame buffer when liner); 0 if none.
int find_vesa_mode(int w, int h, int b, int liner);
// 0 when set; 1 mode query failed, 2 not a colour graphics mode, 3 no linear frame buffer.
int set_vesa_mode(int mode_number, int liner);
// 0 when the linear frame buffer of VBEmodenow is mapped, -1 otherwise.
int map_vesa_mode();
void free_vesa_map();
void set13h();
void VESAclose();
// Start-up: video mode by outmode, one retrace, mouse reset and range, buffers.
void initall();
// Exit: frees every buffer, releases the mapping, text mode 3. (The screens' long-lived
// pictures are theirs to allocate after initall and to free before closeall.)
void closeall();

// Palettes.
// In outmode 4, 5, 6: loads a 256-record palette file, rebuilds nearesttab, programs the DAC.
void loadpalette(const char* fname);
// Writes one DAC entry (6-bit channels).
void PORTPal(unsigned char ColorNo, unsigned char R, unsigned char G, unsigned char B);
// Fills pal[s..e] with a linear ramp from (r1, g1, b1) to (r2, g2, b2).
void Shade_Pal(int s, int e, _BGR* pal, int r1, int g1, int b1, int r2, int g2, int b2);
// Fills tab (NEARESTTAB_SIZE entries) with the nearest entry of pal for every grid colour.
void buildnearesttab(const _BGRA* pal, unsigned char* tab);

// The front-end interface: the named functions through which the import
// library reaches the user and the operating system. Each program links one
// body per name: the console program the default bodies (core/default, target
// ostrand_default: plain text on standard output, answers from the settings
// store), the windowed program bodies of its own. There is no table of
// function pointers.
//
// Boolean results are int16_t, 1 for success and 0 for failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/files.h"
#include "core/list.h"
#include "core/settings.h"

#define IFACE_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))

struct aoi_params;
struct RASTER;
typedef struct RASTER RASTER;

// ---- globals of the interface ----

// The directory current when the program started; filled once by the
// program's main function (iGetDir) before any import or listing.
extern DIRECTORY startup_dir;
// The single slot of iSaveDir / iRestoreDir (saves do not nest).
extern DIRECTORY saved_dir;
// The status cancel flag: 1 after the user pressed Cancel in the windowed
// status window; cleared when that window is created. Nothing in the console
// program sets it. iStatusUpdate and iStatusCheck read it and never reset it.
extern int16_t status_cancel_flag;

// The request of iListSelect. Callers keep it in static storage; they read
// "stopped" when the hook answers other than 1 or `stop` is 1, else `index`.
constexpr size_t SZ_LIST_CHOICE_TITLE = 84;
struct list_choice {
  char title[SZ_LIST_CHOICE_TITLE];  // window title of the list
  TEXT_LIST* rows;                   // one row per choice, in the order shown
  int32_t index;                     // out: 0-based number of the chosen row
  int16_t chosen;                    // 1 after OK or a double click (windowed)
  int16_t stop;                      // 1 after Cancel or Finished (windowed)
};

// Which header files a product listing lists. A flag counts only when it is
// exactly 1. The console dispatcher fills it from the digits of the first
// "-bparm" number (units THF, tens GEN, hundreds SOU, thousands QAL,
// ten-thousands all).
struct browse_select {
  int16_t thf;
  int16_t gen;
  int16_t sou;
  int16_t qal;
  int16_t all;
};

// ---- platform operations ----

// Shows a note. Console: "\n", the text, "\n" on standard output, flushed
// before and after the text.
void iNote(const char* format, ...) IFACE_PRINTF(1, 2);
// Shows an error; the caller then fails in its own way. Console: as iNote.
void iError(const char* format, ...) IFACE_PRINTF(1, 2);
// Shows the text and ends the program. Console: as iNote, then exit status -1
// (255).
[[noreturn]] void iFatal(const char* format, ...) IFACE_PRINTF(1, 2);
// A question with up to three buttons (button3 may be NULL); answers 0, 1 or
// 2 for the button chosen. Console: prints "No iAsk override function for
// %s\n" with the format text unexpanded and answers 0.
int iAsk(const char* button1, const char* button2, const char* button3, const char* format, ...)
    IFACE_PRINTF(4, 5);
// A one-line text question; `buffer` holds the default on entry and the
// answer on return. Answers buffer, or NULL when cancelled. Console: prints
// "No iStringPrompt override function for %s\n" and answers NULL.
char* iStringPrompt(const char* message, char* buffer, int32_t length);
// Makes the directory current (the text is found in any letter case); 1, or
// 0 with the current directory unchanged.
int16_t iSetDir(const DIRECTORY* dir);
// Stores the current directory; 1, or 0 when it cannot be read or does not fit.
int16_t iGetDir(DIRECTORY* dir);
// Writes the directory's path text into `buffer` of `capacity` bytes. Answers
// 1; 0 (buffer set to "" when capacity > 0) when the text does not fit.
int16_t iDirToStr(const DIRECTORY* dir, char* buffer, int32_t capacity);
// Changes into `path` (relative to the current directory) and stores the
// resulting absolute directory in `dir`. 1 on success, the current directory
// left changed; 0 when the directory does not exist (or the text does not
// fit), `dir` then holding the unchanged current directory.
int16_t iStrToDir(const char* path, DIRECTORY* dir);
// iGetDir into saved_dir.
void iSaveDir(void);
// iSetDir of saved_dir.
void iRestoreDir(void);
// File choosers: 2 a file was chosen, 1 cancelled, 0 the dialog failed.
// Console: print "No iOpenFile override function\n" / "No iSaveFile override
// function\n" and answer 0.
int iOpenFile(FILE_SPEC* spec, const char* prompt);
int iSaveFile(FILE_SPEC* spec, const char* prompt);
// A zero-filled block, or NULL (no message) when memory is exhausted.
void* iAlloc(size_t size);
// Resizes a block from iAlloc (bytes beyond the old size are not zeroed).
void* iRealloc(void* block, size_t size);
// Releases a block from iAlloc; NULL is accepted.
void iFree(void* block);
// Lets the front end handle pending events. Console: nothing.
void iProcessEvents(void);

// Overflow-checked zero-filled allocations for count x size (x size2)
// bytes: NULL when the product overflows or memory is exhausted.
void* iAllocArray(size_t count, size_t size);
void* iAllocArray3(size_t count1, size_t count2, size_t size);
// A block of `T` items from iAlloc or iAllocArray, released with iFree when
// the holder goes.
template <class T>
struct held_block {
  T* p = nullptr;
  held_block() = default;
  explicit held_block(T* block) : p(block) {}
  held_block(const held_block&) = delete;
  held_block& operator=(const held_block&) = delete;
  ~held_block() { iFree(p); }
  // Holds `block` in place of the block held so far, which is released.
  void reset(T* block = nullptr) {
    iFree(p);
    p = block;
  }
  // Hands the block over to the caller, who frees it; nothing is held then.
  T* release() {
    T* block = p;
    p = nullptr;
    return block;
  }
  // Holds `count` zero-filled items; false when they cannot be had (the
  // caller says why).
  bool alloc(size_t count) {
    reset(static_cast<T*>(iAllocArray(count, sizeof(T))));
    return p != nullptr;
  }
};
// Whether an output image of cols x rows pixels of bytes_per_pixel bytes
// can be made and written, checked before the image is allocated: the
// output format, when it is chosen already, must hold that size
// (iOutputFormatHolds), and the image must fit in the memory the process
// can still take (iMemoryFits).  1, or 0 after the message of the check
// that failed.
int16_t iOutputMemoryFits(int64_t cols, int64_t rows, int64_t bytes_per_pixel);
// Whether cols x rows pixels of bytes_per_pixel bytes fit in the memory
// the process can still take (the least that the machine's available
// memory, the address-space limit and the memory control group leave; see
// memory_usable_bytes in core/alloc.h): 1, or 0 after a message that names
// "-govsize" (rather than growing until the system stops the run).
int16_t iMemoryFits(int64_t cols, int64_t rows, int64_t bytes_per_pixel);
// The check of an output's size against the format it will be written in:
// 1 when the format holds cols x rows pixels, or 0 after a message that
// names the format and its limit.  A program that chooses the format before
// the import installs it (null removes it); with none installed every size
// passes and the writer refuses at save time what it cannot hold.
typedef int16_t (*output_size_check_fn)(int64_t cols, int64_t rows);
void iSetOutputSizeCheck(output_size_check_fn check);
// The installed check's answer for an output of cols x rows pixels; 1 when
// none is installed.
int16_t iOutputFormatHolds(int64_t cols, int64_t rows);
// Whether an image import read anything: `pixels_read` is the count of
// output pixels its engines took from the product's images.  1, or 0 after
// "No pixel of the area could be read from the product." (an import that
// read nothing would otherwise save an empty image as a success).
int16_t import_read_any(int64_t pixels_read);
// After an import that read data, a note of the samples of the area it left
// without data, when there are any: "No data for %lld of the %lld samples
// of the area: they hold %s", `held` naming what they hold in the output
// (a value, or "colour index 0").
void import_note_empty(int64_t empty, int64_t total, const char* held);
// Refuses a disc whose headers name a product other than the one asked for:
// shows "The disc holds HELD, not ASKED: use ..." with the word that reads
// it (the console's "-datt HELD", or "-browse HELD" for a listing; the
// windowed program's menu of HELD) and answers 0, so that the caller fails
// at once without a further message.  `held` and `asked` are product words
// ("ADRG", "ADRI", "ASRP", "CADRG", ...).
int16_t import_wrong_product(const char* held, const char* asked, int16_t listing);
// The listing word that shows a disc of `product`: "DGIWG" for ASRP, USRP
// and SRG, which one listing shows; the product's own word otherwise.
const char* import_listing_word(const char* product);
// 1 once import_wrong_product has refused a disc in this process: the
// folder was a product's disc after all, only not of the product asked for.
int16_t import_product_refused(void);

// ---- hooks ----

// The location of the product's first file, or of the same file on the next
// disc: a new specification (the caller frees it with iFree) whose directory
// has become current. NULL with *cancelled 1: no (further) input; NULL with
// *cancelled 0: setting up the input failed. Console: takes the next "-cd"
// word (see core/default/hooks.cpp).
FILE_SPEC* iNextInput(const FILE_SPEC* start, const char* note, int32_t* cancelled,
                      const char* mount_question, char* prompt, const char* subdir,
                      const char* file_name, const char* file_type);
// 1 to go on with choice->index set; anything else (or choice->stop 1) to stop.
int16_t iListSelect(list_choice* choice);
// 1 to go on with an image of rows x cols pixels, 0 to cancel.
int16_t iConfirmSize(int32_t rows, int32_t cols);
// Shows the lines of a listing; the list stays the caller's.
void iShowList(const char* title, TEXT_LIST* lines);
// A long task begins; answers 1.
int16_t iStatusStart(const char* title, const char* progress);
// Progress ("%ld Percent Complete"); 1 to go on, 0 when the user cancelled
// (the caller stops with "Process Canceled").
int16_t iStatusUpdate(const char* title, const char* progress);
// The long task is over.
void iStatusEnd(void);
// 1 to go on, 0 when the user cancelled (the status report is then ended).
int16_t iStatusCheck(void);
// The output step waits for a lock that another process holds.
// iLockWaitStart shows `text` ("Waiting for another process to release the
// lock NAME") for as long as the wait lasts; iLockWaitCheck, called every
// 20 ms or so meanwhile, lets the front end handle its events and answers 1
// to wait on, 0 once the user has chosen to stop waiting (the output is
// then not written, and nothing more is said of it); iLockWaitEnd ends the
// showing. Console: the text as a note, 1, nothing.
void iLockWaitStart(const char* text);
int16_t iLockWaitCheck(void);
void iLockWaitEnd(void);
// Which ini section holds the centre-point defaults when both exist:
// 0 "Tolvane", 1 "Velder".
void iIniSection(int32_t* section);
// Offers the area to be stored in the ini file; callers ignore the result.
int16_t iSaveAreaToIni(aoi_params* area, int32_t extraction);
// The output step: writes the raster in the chosen format(s). Its default
// body lives with the writers.
int16_t iSaveRaster(RASTER* raster, const char* ext, int32_t interpolation);

// ---- setting queries ----
// The int32 "out" arguments receive the value, which is also returned.

int iGetImageInterpolation(int32_t* interpolation);  // 0 nearest, else bilinear
int iGetElevInterpolation(int32_t* interpolation);   // 1 bilinear, 3 fractal
int iGetImageDepth(int32_t* depth);                  // 0 24-bit RGB, 1 8-bit
int iGetRpfColorTable(int32_t* table);               // 0 216, 1 32, 2 16 colours
int16_t iGetNullValue(void);
double iGetFractalDimension(void);
int16_t iGetAddDted(void);
int16_t iGetAddEtopo5(void);
int16_t iGetAddDbdbv(void);
double iGetMinResolution(void);  // minutes
int iGetEnhancement(void);  // 0 none, 1 previous, 2 linear, 3 std-dev, 4 histogram; 5 cancelled
double iGetEnhanceStdDev(void);
// Cell name prefix of the GRASS output. Console: leaves the buffer unchanged.
void iGetCellPrefix(char* buffer, int32_t length);
int iGetVrmlProjection(void);
int iGetPaletteUsage(void);
int iGetJpegQuality(void);
int iGetImageFormat(void);  // output format code; 24 means stop
int iGetDataFormat(void);   // output format code; 24 means stop
// The DTED cell to list: latitude name ("n07", "s35") and longitude name
// ("e009", "w120"). Each buffer must hold at least 8 bytes. Answers 1; 0 with
// both names empty when there is no corner (console: after "Incomplete SW
// Corner Entry" when the text has no comma or names no valid corner).
int16_t iGetSwCorner(char* lat_name, char* lon_name);

// ---- wrappers of the raster library ----
// Console: forward to iNote (errors too), iFatal, iAlloc, iFree, iAsk.

void rlib_error(const char* text);
void rlib_note(const char* text);
[[noreturn]] void rlib_fatal(const char* text);
void* rlib_alloc(size_t size);   // windowed builds may not zero the block
void* rlib_zalloc(size_t size);  // always zero-filled
void rlib_free(void* block);
int rlib_ask(const char* button1, const char* button2, const char* button3, const char* text);
// Fills a specification from `path` and asks iOpenFile with "Open the file".
int rlib_open_file(const char* path);
// Full path of the FILE_SPEC into `out` (capacity bytes): the name alone
// when the directory text is empty, else directory, one '/', name. 0, or -1
// when it does not fit.
int rlib_spec_to_path(const FILE_SPEC* spec, char* out, size_t capacity);
// type = text after the last '.', name = text after the last separator,
// directory = text before it (tried with iStrToDir, which changes into it).
// 0, or -1 after "Unable to convert the directory into a string." (or when a
// part does not fit its field).
int rlib_path_to_spec(FILE_SPEC* spec, const char* path);
// iStrToDir of the text, then the current directory written back into it.
int16_t rlib_get_dir_text(char* buffer, size_t capacity);
int16_t rlib_set_dir_text(char* buffer, size_t capacity);
// iSetDir of startup_dir.
int16_t rlib_startup_dir(void);

// The process-wide objects, defined once, in the order they depend on each other.
#include "run/Globals.h"

#include "model/NameImage.h"

int flags = 0;
int ORDER_BY = 1;
int CTF_GAME = 0;
int JAVA = 0;
int ONEMAP = 0;
int TOOSMALL = 0;
int NOSTATS = 0;
std::string DB_FILE;
VextromDir dir_path;

TextFile debug;
TextFile unknown;
TextFile comm;
TextFile qlog;

PlayerList playerlist;
FragList fraglist;
TeamList teamlist;
WeapStats weaponstats;
// The model names its images through report/'s registry.
NameImageHook name_image = name_to_gif;
QStringList stringlist;

std::unique_ptr<FileList> filelist;
std::unique_ptr<HtmlFile> mainhtml;

std::string map(1, MAP_PLACEHOLDER);
std::string buf;

int NumLines = 0;
int CurLine = 0;
int num_stats = 0;
std::string page_suffix;
int Timer_ON = 0;
bool font_warned = false;

// Last, so it is the first to go at exit: an unfinished season transaction is rolled back.
Season season;

#pragma once

// Why the file at `path` cannot safely be handed to load_datafile, or nullptr
// when it can. The library believes every count and size a datafile states:
// a truncated or damaged file makes it call through a null pointer, free a
// block twice or loop for billions of reads. So the file's layout is walked
// first, object by object, through the library's own packfile reader (which
// undoes whole-file compression), and every size it states must be there.
// Only the layout is judged; whether the objects suit the game is
// check_datafile's business, after loading.
const char *check_datafile_layout(const char *path);

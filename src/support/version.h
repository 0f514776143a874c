// The release that every program of the tree gives for --version, in one
// form: its name, a blank and this number ("quillmark 2.1", "pxlshow 2.1",
// "pxlfonts 2.1").
#pragma once

#define QUILLMARK_RELEASE "2.1"

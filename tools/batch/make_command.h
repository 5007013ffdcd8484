// `fieldstrength-batch make TEMPLATE -o DIR [options]`: its command line.
#pragma once

// argv[0] is "make".
int make_command(int argc, char** argv);

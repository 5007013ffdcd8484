// `fieldstrength-batch make TEMPLATE -o DIR [options]`: its command line.
#pragma once

#include "help_page.h"

// argv[0] is "make".
fsf::batch::CommandOutcome make_command(int argc, char** argv);

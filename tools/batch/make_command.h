// The command line of `fieldstrength-batch make TEMPLATE -o DIR [options]`.
#pragma once

#include "help_page.h"

// argv[0] is "make".
fsf::batch::CommandOutcome make_command(int argc, char** argv);

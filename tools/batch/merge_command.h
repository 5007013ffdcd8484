// The command line of `fieldstrength-batch merge SHARD.csv... -o ALL.csv`.
#pragma once

#include "help_page.h"

// argv[0] is "merge".
fsf::batch::CommandOutcome merge_command(int argc, char** argv);

// Quillon Linux backend: the handle table of kernel objects is the one both backends share.
#pragma once

#include "platform/common/handle_table.h"

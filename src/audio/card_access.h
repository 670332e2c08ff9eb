// Everything the program does with the sound card, in one include.
#pragma once

#include "audio/card_control.h"
#include "audio/card_irq.h"
#include "audio/card_resources.h"
#include "audio/dma.h"
#include "audio/dsp.h"
#include "audio/mixer.h"
#include "program/card_status.h"

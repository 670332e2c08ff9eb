// The host options of the virtual hardware: the processor, the mouse, the BIOS, the sound card, and
// DOS faults for tests.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/cli/cp866.h"
#include "host/cli/option_parsing.h"
#include "host/integrations/event_hook/command_words.h"
#include "platform/dos/command_tail.h"

namespace sonotrace::host::option_parsing {

// Each function writes its setting into the Parse it is given and returns an empty string or an
// error text. After a bad line, NoteFailedLine applies the options with values again to a fresh
// Parse, so a function here may run twice and should keep its effects inside `p`.
std::span<const OptionSpec> HardwareOptions() {
  static const OptionSpec kOptions[] = {
      {"cpu", "386|486|mmx", "the processor: no CPUID, CPUID without MMX, or with MMX (default)",
       [](Parse& p, std::string_view v) {
         // The match is exact and case-sensitive: "mmx" is taken, "MMX" gets the error.
         if (v == "386")
           p.options.cpu = CpuModel::k386;
         else if (v == "486")
           p.options.cpu = CpuModel::k486;
         else if (v == "mmx")
           p.options.cpu = CpuModel::kMmx;
         else
           return Quoted("cpu", v) + ": the processor must be 386, 486 or mmx";
         return std::string();
       }},
      {"no-mouse", "", "no mouse driver",
       [](Parse& p, std::string_view) {
         p.options.mouse = false;
         return std::string();
       }},
      {"no-vds", "", "the BIOS reports no virtual DMA services",
       [](Parse& p, std::string_view) {
         p.options.virtual_dma = false;
         return std::string();
       }},
      {"sb-base", "0x220|0x240|0x260|0x280", "the card's base port (default 0x220)",
       [](Parse& p, std::string_view v) {
         std::string_view digits = v;
         // The prefix is optional because the digits are read in base 16 either way: "220" and
         // "0x220" both give port 0x220, while the decimal form "544" is read as 0x544 and
         // refused.
         if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
         const auto port = ParseNumber<uint16_t>(digits, 16);
         if (!port || (*port != 0x220 && *port != 0x240 && *port != 0x260 && *port != 0x280)) {
           return Quoted("sb-base", v) + ": the base port must be 0x220, 0x240, 0x260 or 0x280";
         }
         p.options.card.base_port = *port;
         return std::string();
       }},
      {"sb-irq", "2|5|7|10|none", "the card's interrupt line, or none (default 5)",
       [](Parse& p, std::string_view v) {
         if (v == "none") {
           // The field starts out as 5, so "none" has to clear it; leaving it alone would keep the
           // default line.
           p.options.card.irq.reset();
           return std::string();
         }
         // The range is wider than the accepted lines, so the list below decides: 9 parses but is
         // refused. It also keeps the value small enough for the cast to uint8_t.
         const auto irq = ParseInt(v, 0, 15);
         if (!irq || (*irq != 2 && *irq != 5 && *irq != 7 && *irq != 10)) {
           return Quoted("sb-irq", v) + ": the IRQ must be 2, 5, 7, 10 or none";
         }
         p.options.card.irq = static_cast<uint8_t>(*irq);
         return std::string();
       }},
      {"sb-dma8", "0|1|3", "the card's 8-bit DMA channel (default 1)",
       [](Parse& p, std::string_view v) {
         const auto channel = ParseInt(v, 0, 7);
         // Channels 4 to 7 parse but fail the upper bound, and 2 is excluded by name, which leaves
         // 0, 1 and 3. On a PC, channel 2 belongs to the floppy controller.
         if (!channel || *channel == 2 || *channel > 3) {
           return Quoted("sb-dma8", v) + ": the 8-bit DMA channel must be 0, 1 or 3";
         }
         p.options.card.dma8 = static_cast<uint8_t>(*channel);
         return std::string();
       }},
      {"sb-dma16", "5|6|7|none", "the card's 16-bit DMA channel, or none (default 5)",
       [](Parse& p, std::string_view v) {
         if (v == "none") {
           p.options.card.dma16.reset();
           return std::string();
         }
         // Here the range is exactly the accepted set, so no further list is needed. Channel 4
         // stays out because it links the PC's two DMA controllers.
         const auto channel = ParseInt(v, 5, 7);
         if (!channel)
           return Quoted("sb-dma16", v) + ": the 16-bit DMA channel must be 5, 6, 7 or none";
         p.options.card.dma16 = static_cast<uint8_t>(*channel);
         return std::string();
       }},
      {"dsp-version", "M.MM", "the DSP version the card reports (default 4.13)",
       [](Parse& p, std::string_view v) {
         // The point must be the second character, which limits the major version to one digit;
         // without a point, find gives npos and both parts stay empty.
         const std::size_t dot = v.find('.');
         const auto major = dot == 1 ? ParseInt(v.substr(0, 1), 1, 9) : std::nullopt;
         // Requiring four characters forces two minor digits, so "4.5" is refused instead of being
         // taken as 4.05, and substr(2) is reached only when the text is long enough. "4.13" gives
         // major 4 and minor 13.
         const auto minor = dot == 1 && v.size() == 4 ? ParseInt(v.substr(2), 0, 99) : std::nullopt;
         if (!major || !minor) {
           return Quoted("dsp-version", v) +
                  ": give the version as a digit, a point and two digits, "
                  "for example 4.05";
         }
         p.options.card.dsp_major = static_cast<uint8_t>(*major);
         p.options.card.dsp_minor = static_cast<uint8_t>(*minor);
         return std::string();
       }},
      {"dsp-reset", "normal|late|never", "how the DSP answers a reset (default normal)",
       [](Parse& p, std::string_view v) {
         // As with the processor, the three words are matched exactly, and any other text leaves
         // the setting as it was.
         if (v == "normal")
           p.options.card.dsp_reset = DspResetBehaviour::kNormal;
         else if (v == "late")
           p.options.card.dsp_reset = DspResetBehaviour::kLate;
         else if (v == "never")
           p.options.card.dsp_reset = DspResetBehaviour::kNever;
         else
           return Quoted("dsp-reset", v) + ": the answer must be normal, late or never";
         return std::string();
       }},
      {"dos-fault", "OPERATION:N",
       "for tests: fail the Nth DOS file operation of a kind (write:3, short-write:1)",
       [](Parse& p, std::string_view v) {
         const std::optional<platform::DosFault> fault = ParseDosFault(v);
         if (!fault) {
           return Quoted("dos-fault", v) +
                  ": give an operation and a count from 1, for example "
                  "write:3";
         }
         // Faults are appended where the other options overwrite: "write:3" followed by
         // "short-write:1" leaves two entries, in the order given.
         p.options.dos_faults.push_back(*fault);
         return std::string();
       }},
  };
  return kOptions;
}

}  // namespace sonotrace::host::option_parsing

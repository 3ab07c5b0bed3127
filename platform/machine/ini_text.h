/*
 * machine/ini_text.h - INI text, read and edited in memory.
 *
 * The text is kept as it is: lines end in CR LF or in LF alone, and an
 * edit replaces, inserts or removes whole lines only, so every other byte
 * of the file stays as it was. Lines written by an edit end in CR LF.
 *
 *   [section]          a section header; names compare without regard to
 *   key=value          case and without the blanks around them
 *   ; comment          ignored, like lines without '='
 *
 * Where a section or key appears twice, the first one counts.
 */
#ifndef WIN16_MACHINE_INI_TEXT_H
#define WIN16_MACHINE_INI_TEXT_H

#include <string>
#include <vector>

namespace win16 {

// The value of section/key, blanks around it removed. False when absent.
bool IniGet(const std::string& text, const std::string& section, const std::string& key,
            std::string* value);
// Names of the section's keys, in file order (false: no such section).
bool IniKeys(const std::string& text, const std::string& section,
             std::vector<std::string>* keys);
// Names of every section, in file order.
std::vector<std::string> IniSections(const std::string& text);

// Sets section/key to value: an existing key's line is replaced, a new key
// goes after the section's last non-blank line, a new section is added at
// the end of the text (after a blank line when the text is not empty).
void IniSet(std::string* text, const std::string& section, const std::string& key,
            const std::string& value);
// Removes the key's line; false when absent.
bool IniDeleteKey(std::string* text, const std::string& section, const std::string& key);
// Removes the section's header and lines; false when absent.
bool IniDeleteSection(std::string* text, const std::string& section);

}  // namespace win16

#endif  // WIN16_MACHINE_INI_TEXT_H

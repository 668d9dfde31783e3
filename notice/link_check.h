#pragma once
// Which notice links may be handed to the shell.

// True for an http:// or https:// URL (lower case, as written) with a host, holding no blank,
// quotation mark or control character: such a link can only open in the browser, never start
// a program or carry extra arguments.
bool IsOpenableLink(const wchar_t* link);

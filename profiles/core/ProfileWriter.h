#pragma once
// Writes a profile document as a .profile: what the property sheet saves. Each page row starts
// a page; rows before the first page are not written.

class wxXmlDocument;
struct ProfileDocument;

// The document's previous root is replaced.
void WriteProfileDocument(const ProfileDocument& profile, wxXmlDocument& document);

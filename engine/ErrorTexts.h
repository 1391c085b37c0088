#pragma once
// The texts a file keeps for an engine error code, in one table for the converter and the
// player: a code means the same to both, but each says it in its own words (the player sends
// the user to the codec packages where the converter sends them to the output settings).

enum class ErrorTextColumn
{
    Converter,
    Player,
};

// The converter's text for a failure that has none of its own; EngineErrorText returns this
// very pointer for a code the table does not know.
extern const wchar_t* const kConverterCatchAllText;

// The column's text for the code: null for MM_OK, the column's general text for a code the
// table does not know.
const wchar_t* EngineErrorText(int code, ErrorTextColumn column);

#pragma once
// The parameter set filled from the rows of the profile grid. It lives with the sheet so that
// the engine, which owns the parameter set, links no property grid.

class CParameterManager;
class CProfileSheet;

// Fills the set from the rows of the profile sheet's grid: 0, or -1 for a null sheet or when
// reading the rows fails.
int LoadFromGrid(CParameterManager& params, CProfileSheet* sheet);

// A unit the fixture's map points into.

void Kept() {}

void Moved() {}

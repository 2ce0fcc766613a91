// Keeps the codec library non-empty while its parts land one by one, and
// tells tools which codec they run.
extern "C" const char* QuarnetGifVersion() { return "1.0"; }

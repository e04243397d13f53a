// Windows build only: sine and cosine come from the system's msvcrt.dll.
// MinGW's own versions use the x87 fsin/fcos instructions, whose argument
// reduction by a 66-bit pi loses digits beyond about 1e6 radians and gives
// unrelated values near 1e20 and up; msvcrt's reduce exactly, as glibc does.
// The link wraps sin, cos and sincos (which GCC makes of a sin and a cos of
// the same angle) to these.
#if defined(_WIN32)

extern "C" {

// The import slots of msvcrt.dll's own functions.
extern double (*__imp_sin)(double);
extern double (*__imp_cos)(double);

double __wrap_sin(double x) { return __imp_sin(x); }
double __wrap_cos(double x) { return __imp_cos(x); }
void __wrap_sincos(double x, double* s, double* c) {
    *s = __imp_sin(x);
    *c = __imp_cos(x);
}

}  // extern "C"

#endif

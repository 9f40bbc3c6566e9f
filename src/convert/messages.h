// Everything the converter says on the console: the usage text and the
// one-line messages, all on standard output. The console keeps the system's
// own line ends (standard output is a text stream).
#pragma once

namespace rivlok {

// Writes the usage text, then reads one character from standard input (an
// interactive console waits for Enter). Returns that character as an
// unsigned byte value, or -1 when standard input is at its end.
int print_usage();

void say_cannot_open_source(const char* source);
void say_cannot_open_target(const char* target);
void say_target_is_source(const char* target);
void say_time_step_not_found(const char* timestep);
void say_data_type_not_found(const char* type, const char* timestep);
void say_cannot_read_source(const char* source);
void say_cannot_write_target(const char* target);

}  // namespace rivlok

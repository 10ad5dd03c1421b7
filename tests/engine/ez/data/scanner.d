import std.stdio;
int count = -3; int Count; int COUNT;
Begin begin true TRUE false FALSE
x = a - 3; y == 1.25;
char c = 'q'; string s = "a b";
/* c */ // d
(* e *) for (int i = 0; i < 10; i++) { writeln(i); }

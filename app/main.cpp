// app/main.cpp — entry point: parse the command line and serve.
int main() { return 0; }

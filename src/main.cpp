// Wired up by the front ends as they land.
int main() { return 0; }

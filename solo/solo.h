// The single-player game: one human against the computer on one common
// 10 x 10 sea.
#pragma once

#include "common.h"

// A cell as (row, column).
typedef int Coordinate[2];

// hitMaze cell codes: the shots of both sides on the common sea.
enum HitCode { NotBombed = 0, Bombed = 1, PlayerHit = 4, ComputerHit = 5 };

// xy cell code of a cell that belongs to a finished line of three hits.
const int LineFinished = 4;

// The ship cells of each fleet: a side that has lost them all has lost.
const int FleetCells = 12;

// Fleets and frame (board.cpp).
void mazegeneraterplayer(Maze maze);
void mazegeneratercomputer(Maze maze);
void display(const Maze left, const Maze right);
// The hits of each side so far: the player's on the computer's fleet and
// the computer's on the player's.
void counthits(const Maze maze, int &playerhits, int &computerhits);
// 2 when the player has hit every computer ship cell, 3 when the computer
// has hit every one of the player's, 0 while the game goes on.
int checkend(const Maze maze);
// Says on standard error who won a finished game, and the hits of both.
void sayresult(const Maze maze);

// The computer's turn (targeting.cpp).
void compchance(const Maze computerMaze, const Maze hitMaze, Maze xy,
                Coordinate target, Coordinate l, int searchMode);
void computershot(const Maze playerMaze, Maze hitMaze, Maze xy,
                  const Coordinate target, Coordinate l, int &searchMode);

// Waits until a number has been typed, and discards it: entries that are
// not numbers are passed over, and the end of input ends the program
// (endofinput).
void pausefornumber();

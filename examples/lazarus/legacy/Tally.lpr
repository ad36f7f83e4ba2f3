program Tally;

{$mode objfpc}{$H+}

uses
  Tallies, Report;

var
  T: TTally;
begin
  T := Default(TTally);
  Count(T, 3);
  Count(T, 4);
  WriteLn(Describe(T));
end.

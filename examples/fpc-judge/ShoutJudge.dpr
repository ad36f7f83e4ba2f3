program ShoutJudge;

{ Needs uShout: the add-unit test adds it to this program's uses clause. }

{$APPTYPE CONSOLE}

uses
  SysUtils;

begin
  WriteLn(Shout(LowerCase('Hello')));
end.

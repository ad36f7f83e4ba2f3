unit uCounter;

interface

uses
  SysUtils;

{ Counts how often Greeting was called. }
function GreetTimes(Count: Integer): Integer;

implementation

uses
  uGreeting;

function GreetTimes(Count: Integer): Integer;
var
  I: Integer;
begin
  Result := StrToInt('0');
  for I := 1 to Count do
    if Greeting('again') <> '' then
      Inc(Result);
end;

end.

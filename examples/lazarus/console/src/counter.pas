unit Counter;

{$mode objfpc}{$H+}

interface

function CountOf(const S: string; C: Char): Integer;

implementation

function CountOf(const S: string; C: Char): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 1 to Length(S) do
    if S[I] = C then
      Inc(Result);
end;

end.
